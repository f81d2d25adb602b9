/*
 * Checks opening, listing, reading, exporting and closing tracks, with real files in a temporary
 * folder where needed. The tests call commands by name through CommandHarness and compare the JSON
 * reply, then often look at the folder or the locked state for side effects. Ids run track_1,
 * track_2 and so on in order of opening, so the literal ids in the arguments depend on the order
 * of calls within a test. Failures are also checked for what they leave behind: no used id, no
 * partial or temporary file, no history entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include <sys/stat.h>

#include "wire/list_json.h"
#include "wire/record_json.h"
#include "commands/records.h"
#include "support/collected_runs.h"
#include "support/command_fixture.h"
#include "support/gpx_schema.h"
#include "support/temp_folder.h"
#include "support/track_builders.h"
#include "support/test_paths.h"

namespace km {
namespace {

using test::CommandHarness;
using test::member_json;
using test::TempFolder;

// The tests rely on its contents: a track named Morning with four points, the third at a half
// second and the fourth without elevation.
const std::string kRide = km::test::source_path("tests/fixtures/commands/ride.gpx");

std::string args_path(const std::string& path) { return "{\"path\":\"" + path + "\"}"; }
std::string args_id(const std::string& id) { return "{\"trackId\":\"" + id + "\"}"; }

Track timed_track(int points, std::int64_t start_offset = 0) {
  const TimeValue t0 = test::utc(2024, 5, 1, 6).plus_seconds(start_offset).value();
  TrackSegment s;
  for (int i = 0; i < points; ++i) s.points.push_back(test::point(47 + i * 1e-4, 8, t0.plus_seconds(i)));
  return test::track({s});
}

TEST(ImportFile, OpensTracksUnderNewIdsAndRepliesTheirSummary) {
  CommandHarness h;
  const std::string first = h.ok("import_file", args_path(kRide));
  EXPECT_EQ(member_json(first, "id"), "\"track_1\"");
  EXPECT_EQ(member_json(first, "name"), "\"Morning\"");
  EXPECT_EQ(member_json(first, "source_path"), "\"" + kRide + "\"");
  EXPECT_EQ(member_json(first, "point_count"), "4");
  // The same file again is a second, independent track.
  EXPECT_EQ(member_json(h.ok("import_file", args_path(kRide)), "id"), "\"track_2\"");
  h.ok("close_file", args_id("track_1"));
  // A closed id is not handed out again: with track_1 gone, the next is still track_3.
  EXPECT_EQ(member_json(h.ok("import_file", args_path(kRide)), "id"), "\"track_3\"");
}

TEST(ImportFile, FailuresUseNoId) {
  TempFolder dir;
  // GPX-looking content under a .txt name: the name decides the format, not the text.
  const std::string txt = dir.write("ride.txt", "<gpx/>");
  const std::string bad = dir.write("bad.gpx", "<notgpx/>");
  const std::string folder = dir.file("folder.gpx");
  std::filesystem::create_directory(folder);
  CommandHarness h;
  struct Case {
    std::string path;
    const char* kind;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {dir.file("missing.gpx"), "IoError", "No such file or directory (os error 2)"},
      {dir.file("missing.txt"), "IoError", "No such file or directory (os error 2)"},  // read first
      {folder, "IoError", "Is a directory (os error 21)"},
      {txt, "ParseError", "Unsupported file format. Choose a GPX or FIT file."},
      {bad, "ParseError", ""},
      // The system would stop at the NUL and read ride.gpx.
      {kRide + "\\u0000.gpx", "IoError", "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    const std::string json = h.err("import_file", args_path(c.path));
    rapidjson::Document doc = test::parse_json(json);
    ASSERT_TRUE(doc.IsObject() && doc.MemberCount() == 1 && doc.HasMember(c.kind)) << c.path << " -> " << json;
    EXPECT_EQ(std::string(doc[c.kind].GetString()).rfind(c.message_start, 0), 0u) << json;
  }
  // Six failures later the first id is still unused.
  EXPECT_EQ(member_json(h.ok("import_file", args_path(kRide)), "id"), "\"track_1\"");
}

// A FIFO without a writer would hold a worker for ever; with as many of them as there are
// workers, no command would be answered any more.
TEST(ImportFile, FifosAreRefusedAndTheWorkersStayFree) {
  TempFolder dir;
  CommandHarness h;  // four workers
  // Declared after h, so on an early exit the futures, whose destructors wait for their calls, are
  // gone before the harness.
  std::vector<std::future<CommandReply>> replies;
  for (int i = 0; i < 8; ++i) {
    const std::string fifo = dir.file("pipe" + std::to_string(i) + ".gpx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each call waits for its reply, so each needs its own thread for eight to be pending at once,
    // twice the number of workers. fifo is copied because the loop variable ends with the pass.
    replies.push_back(std::async(std::launch::async, [&h, fifo] { return h.call("import_file", args_path(fifo)); }));
  }
  for (int i = 0; i < 8; ++i) {
    const CommandReply r = replies[static_cast<std::size_t>(i)].get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, "{\"IoError\":\"" + dir.file("pipe" + std::to_string(i) + ".gpx") + " is not a regular file\"}");
  }
  EXPECT_EQ(h.ok("list_files"), "[]");
  EXPECT_EQ(member_json(h.ok("import_file", args_path(kRide)), "id"), "\"track_1\"");
}

TEST(ListAndClose, ListShowsWhatIsOpenAndCloseAlwaysRepliesNull) {
  CommandHarness h;
  EXPECT_EQ(h.ok("list_files"), "[]");
  h.ok("import_file", args_path(kRide));
  h.ok("import_file", args_path(kRide));
  EXPECT_EQ(h.ok("close_file", args_id("track_1")), "null");
  // Closing again, or closing an id that was not given out, is no error; get_track_data below does
  // report TrackNotFound for a closed id.
  EXPECT_EQ(h.ok("close_file", args_id("track_1")), "null");
  EXPECT_EQ(h.ok("close_file", args_id("track_99")), "null");
  rapidjson::Document list = test::parse_json(h.ok("list_files"));
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_STREQ(list[0]["id"].GetString(), "track_2");
  EXPECT_EQ(h.err("get_track_data", args_id("track_1")), "{\"TrackNotFound\":\"track_1\"}");
}

TEST(ListFiles, SummariesFollowEdits) {
  CommandHarness h;
  const std::string id = h.open(timed_track(10));
  EXPECT_NE(h.ok("list_files").find("\"point_count\":10"), std::string::npos);
  // Cutting at 4 from the start drops points 0 to 3 and leaves 6.
  h.ok("trim_track", R"({"trackId":"track_1","cutIndex":4,"fromStart":true})");
  EXPECT_NE(h.ok("list_files").find("\"point_count\":6"), std::string::npos);
  h.ok("undo_edit", args_id(id));
  EXPECT_NE(h.ok("list_files").find("\"point_count\":10"), std::string::npos);
  h.ok("redo_edit", args_id(id));
  const std::string listed = h.ok("list_files");
  EXPECT_NE(listed.find("\"point_count\":6"), std::string::npos);
  auto s = h.state.lock();
  // The listed summary must equal one built afresh from the stored track, which would expose a
  // summary left over from before the redo. The list is fetched before the lock is taken, as
  // list_files needs the state too.
  EXPECT_EQ("[" + to_json(build_track_summary(s->tracks.at(id).track, id)) + "]", listed);
}

TEST(GetTrackData, AllPointsInGlobalOrderAndEmptyForAPointlessTrack) {
  CommandHarness h;
  h.ok("import_file", args_path(kRide));
  rapidjson::Document points = test::parse_json(h.ok("get_track_data", args_id("track_1")));
  ASSERT_EQ(points.Size(), 4u);
  EXPECT_STREQ(points[2]["timestamp"].GetString(), "2024-05-01T06:00:20.500+00:00");
  EXPECT_TRUE(points[3]["elevation"].IsNull());
  h.open(test::track({test::segment({})}));
  EXPECT_EQ(h.ok("get_track_data", args_id("track_2")), "[]");
  EXPECT_EQ(h.err("get_track_data", args_id("Track_1")), "{\"TrackNotFound\":\"Track_1\"}");
}

// Given a stream, a track's points go there in runs, and the reply only says so; a failure is
// replied as usual and streams nothing.
TEST(GetTrackData, GoesToTheRequestsStreamInRuns) {
  CommandHarness h;
  // Sized from kListItemsPerThread so that the test keeps up if that constant changes; the 5 extra
  // points are there to leave an uneven remainder.
  h.open(timed_track(3 * kListItemsPerThread + 5));
  const std::string whole = h.ok("get_track_data", args_id("track_1"));
  auto runs = std::make_shared<test::CollectedRuns>();
  const CommandReply streamed = h.call("get_track_data", args_id("track_1"), runs);
  // The reply carries none of the text; the runs joined together must equal the plain reply,
  // character for character.
  EXPECT_TRUE(streamed.ok && streamed.streamed && streamed.json.empty() && streamed.more_json.empty());
  EXPECT_EQ(runs->joined(), whole);
  EXPECT_EQ(runs->texts.size(), json_list_runs(3 * kListItemsPerThread + 5, RunTexts::Arrays));

  auto none = std::make_shared<test::CollectedRuns>();
  const CommandReply missing = h.call("get_track_data", args_id("track_9"), none);
  EXPECT_FALSE(missing.ok || missing.streamed);
  EXPECT_EQ(missing.json, "{\"TrackNotFound\":\"track_9\"}");
  EXPECT_TRUE(none->texts.empty());
}

TEST(ExportFile, WritesTheFileAndRepliesPathAndWarnings) {
  TempFolder dir;
  CommandHarness h;
  Track t = timed_track(3);
  // Index 1 here is reported as point 2 of segment 1 below: warnings count from one.
  t.segments[0].points[1].time.reset();
  t.metadata.description = "Ride";
  h.open(t);
  // The upper-case extension is still taken as FIT.
  const std::string out = dir.file("OUT.FIT");
  // FIT refuses an untimed point; GPX takes it.
  const std::string fit = h.err("export_file", R"({"trackId":"track_1","outputPath":")" + out + "\"}");
  EXPECT_EQ(fit.rfind("{\"ExportError\":", 0), 0u) << fit;
  EXPECT_FALSE(dir.exists("OUT.FIT"));

  const std::string gpx_path = dir.file("out.gpx");
  EXPECT_EQ(h.ok("export_file", R"({"trackId":"track_1","outputPath":")" + gpx_path + "\"}"),
            "{\"path\":\"" + gpx_path +
                "\",\"strava_warnings\":[\"Segment 1, point 2: missing timestamp (Strava requires timestamps)\"]}");
  EXPECT_NE(dir.read("out.gpx").find("<gpx"), std::string::npos);
  EXPECT_EQ(test::gpx_schema_errors_of_file(gpx_path), "");

  h.open(timed_track(3));
  const std::string fit_ok = h.ok("export_file", R"({"trackId":"track_2","outputPath":")" + out + "\"}");
  EXPECT_EQ(member_json(fit_ok, "strava_warnings"), "[]");
  // A FIT file header holds the text .FIT in bytes 8 to 11.
  EXPECT_EQ(dir.read("OUT.FIT").substr(8, 4), ".FIT");
}

TEST(ExportFile, FailuresWriteNothingAndChangeNothing) {
  TempFolder dir;
  CommandHarness h;
  h.open(timed_track(3));
  // Becomes track_2, with no points at all, which FIT export refuses.
  h.open(Track{});
  struct Case {
    std::string args;
    std::string expected;  // exact reply, or the start of it
  };
  const std::vector<Case> cases = {
      {R"({"trackId":"track_9","outputPath":")" + dir.file("a.gpx") + "\"}", "{\"TrackNotFound\":\"track_9\"}"},
      {R"({"trackId":"track_1","outputPath":")" + dir.file("a.txt") + "\"}",
       "{\"ExportError\":\"Choose a .gpx or .fit filename\"}"},
      {R"({"trackId":"track_2","outputPath":")" + dir.file("a.fit") + "\"}",
       "{\"ExportError\":\"Cannot export an empty track as FIT\"}"},
      {R"({"trackId":"track_1","outputPath":")" + dir.file("no/such/folder/a.gpx") + "\"}",
       "{\"IoError\":\"No such file or directory (os error 2)\"}"},
      // The system would stop at the NUL and write FIT bytes to a.gpx.
      {R"({"trackId":"track_1","outputPath":")" + dir.file("a.gpx") + "\\u0000.fit\"}",
       "{\"IoError\":\"file name contained an unexpected NUL byte\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(h.err("export_file", c.args), c.expected) << c.args;
  // Also rules out stray temporaries, and an a.gpx cut short at the NUL.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  auto s = h.state.lock();
  EXPECT_EQ(s->tracks.at("track_1").track, timed_track(3));
  EXPECT_TRUE(s->tracks.at("track_1").history.entries().empty());
}

TEST(ExportFile, AnEmptyTrackAsGpxIsWrittenWithBothWarnings) {
  TempFolder dir;
  CommandHarness h;
  h.open(Track{});
  const std::string path = dir.file("e.gpx");
  // GPX accepts what FIT refuses: an empty track is written, and the lack of content is only
  // warned about.
  EXPECT_EQ(h.ok("export_file", R"({"trackId":"track_1","outputPath":")" + path + "\"}"),
            "{\"path\":\"" + path + "\",\"strava_warnings\":[\"No track segments found\",\"No trackpoints found\"]}");
  EXPECT_TRUE(dir.exists("e.gpx"));
}

TEST(ExportFile, ReplacesAnExistingFileWholeAndNeverHalfWay) {
  TempFolder dir;
  CommandHarness h;
  h.open(timed_track(2));
  // Much longer than the export, so writing over it without cutting the rest off would leave some
  // # at the end.
  const std::string path = dir.write("out.gpx", std::string(100000, '#'));
  h.ok("export_file", R"({"trackId":"track_1","outputPath":")" + path + "\"}");
  const std::string written = dir.read("out.gpx");
  EXPECT_EQ(written.find('#'), std::string::npos);
  EXPECT_EQ(test::gpx_schema_errors_of_file(path), "");
  EXPECT_LT(written.size(), 100000u);

  // A failed write (the target is a folder that is not empty) leaves the old content and no
  // temporary behind.
  std::filesystem::create_directory(dir.file("taken.gpx"));
  // The file inside matters: a folder that is not empty cannot be replaced by a rename.
  dir.write("taken.gpx/keep", "k");
  const std::string failed = h.err("export_file", R"({"trackId":"track_1","outputPath":")" + dir.file("taken.gpx") + "\"}");
  EXPECT_EQ(failed.rfind("{\"IoError\":", 0), 0u) << failed;
  EXPECT_NE(failed.find("(os error "), std::string::npos);
  EXPECT_EQ(dir.read("taken.gpx/keep"), "k");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  // directory_iterator gives no fixed order, hence the sort. A third name here would be a
  // temporary left behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.gpx", "taken.gpx"}));
}

TEST(ExportFile, WritesThroughALinkAndKeepsTheFileMode) {
  TempFolder dir;
  CommandHarness h;
  h.open(timed_track(2));
  const std::string target = dir.write("real.gpx", "old");
  ::chmod(target.c_str(), 0600);
  // Replacing the given path itself would swap the link for a file, and a newly made file could
  // get another mode. The checks below want the link kept and real.gpx still at 0600.
  std::filesystem::create_symlink(target, dir.file("link.gpx"));
  h.ok("export_file", R"({"trackId":"track_1","outputPath":")" + dir.file("link.gpx") + "\"}");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.gpx")));
  EXPECT_NE(dir.read("real.gpx").find("<gpx"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ExportFile, ALinkToAnythingButARegularFileIsRefusedAndStays) {
  TempFolder dir;
  CommandHarness h;
  h.open(timed_track(2));
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // The relative target is resolved from the link's own folder, so it finds the FIFO there.
  std::filesystem::create_symlink("pipe", dir.file("out.gpx"));
  const std::string link = dir.file("out.gpx");
  // The error names the path that was asked for, not the FIFO behind it. Opening a FIFO for
  // writing can block until a reader appears, which would hold a worker.
  EXPECT_EQ(h.err("export_file", R"({"trackId":"track_1","outputPath":")" + link + "\"}"),
            "{\"IoError\":\"" + link + " is not a regular file\"}");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ExportFile, ThePathIsRepliedExactlyAsSent) {
  TempFolder dir;
  CommandHarness h;
  h.open(timed_track(2));
  const std::string odd = dir.path() + "/./sub/../r\xc3\xa9sum\xc3\xa9.GPX";
  // sub must exist, because the system walks into it before taking the .. step back.
  std::filesystem::create_directory(dir.file("sub"));
  const std::string json = h.ok("export_file", R"({"trackId":"track_1","outputPath":")" + odd + "\"}");
  // The reply keeps the ./ and ../ steps and the raw UTF-8 bytes, although the file ends up
  // directly in dir.
  EXPECT_EQ(member_json(json, "path"), "\"" + odd + "\"");
  EXPECT_TRUE(dir.exists("r\xc3\xa9sum\xc3\xa9.GPX"));
}

}  // namespace
}  // namespace km
