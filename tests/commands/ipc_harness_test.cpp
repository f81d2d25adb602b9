/*
 * Drives a separate harness process through its input and output, with one JSON request and one
 * JSON reply per line. Scripted tests hand a list of steps to run_script, which sends one request
 * at a time, so a step sees the tracks, ids and histories left by those before it; the concurrency
 * and address-space tests also send lines themselves. No process is shared between tests, so track
 * numbering starts afresh in each. The memory tests depend on order: start the process, load what
 * must already be open, limit its address space, then send the requests that are to run short.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>

#include "parser/fit/fit_crc.h"
#include "support/command_fixture.h"
#include "support/fit_test_builder.h"
#include "support/gpx_schema.h"
#include "support/ipc_process.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace km {
namespace {

using test::IpcProcess;
using test::TempFolder;

const std::string kFixtures = km::test::source_path("tests/fixtures/commands/");

// One request and what its reply must hold. Both cmd and args are pasted into the request line as
// raw JSON text without escaping, so a step can send a wrong type or a fraction, but any quote or
// backslash in them must already be valid JSON.
struct Step {
  std::string cmd;
  std::string args;  // empty: the request has no "args"
  // Selects the member that must follow the id in the reply: "ok" when true, "err" when false.
  bool ok;
  // A step with just one text to look for adds an empty second entry. The empty text is found in
  // every string, so it checks nothing itself, but it moves the step from exact equality to
  // containment.
  std::vector<std::string> expected;  // one entry: the exact reply value; more: texts it contains
};

// The path goes in unescaped, so ride.gpx becomes {"path":"<fixtures>ride.gpx"}; a file name with
// a quote or backslash would break the request.
std::string path_args(const std::string& file) { return R"({"path":")" + kFixtures + file + "\"}"; }

// Sends each request, waits for its reply and checks it, so that the steps see each other's effects.
void run_script(IpcProcess& ipc, const std::vector<Step>& steps) {
  // The step's index serves as the request id, so ids start at 0 again with each call. A failed
  // ASSERT leaves only this function: the remaining steps are skipped, but the calling test
  // carries on with its next line.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const std::string id = std::to_string(i);
    // Step 5 with cmd list_files and no args is sent as {"id":5,"cmd":"list_files"}; leaving the
    // member out is a different request from sending "args":{}, and the scripts use both.
    ipc.send("{\"id\":" + id + ",\"cmd\":\"" + s.cmd + "\"" + (s.args.empty() ? "" : ",\"args\":" + s.args) + "}");
    const std::string line = ipc.read_line();
    const std::string head = "{\"id\":" + id + (s.ok ? ",\"ok\":" : ",\"err\":");
    // Matching the prefix checks the id and the kind of reply in one go. It also stops on an empty
    // line, so back() below is never called on an empty string.
    ASSERT_EQ(line.rfind(head, 0), 0u) << "step " << i << " " << s.cmd << " " << s.args << "\n -> " << line;
    ASSERT_EQ(line.back(), '}');
    // Cuts the value out between the head and the closing brace. For {"id":5,"ok":[]} the head has
    // 13 of the 16 characters, which leaves 16 - 13 - 1 = 2, the text [].
    const std::string value = line.substr(head.size(), line.size() - head.size() - 1);
    if (s.expected.size() == 1) {
      EXPECT_EQ(value, s.expected[0]) << "step " << i << " " << s.cmd << " " << s.args;
    } else {
      for (const auto& part : s.expected)
        EXPECT_NE(value.find(part), std::string::npos) << "step " << i << " " << s.cmd << ": " << part << "\n" << value;
    }
  }
}

// The steps form one story, and their order fixes the ids: the failed imports use none, so
// ride.gpx is track_1, the merge makes track_4, the split track_5 and track_6, and the last import
// gets track_7, since undoing a merge or split gives no id back. Inserting a step that opens a
// track shifts every later id.
TEST(IpcHarness, EveryCommandWithItsRepliesRefusalsAndErrors) {
  TempFolder out;
  // Exported to twice with success, first track_2 and then track_3, and named once more by an
  // export that fails. The schema check at the end therefore reads what track_3 left there.
  const std::string gpx_out = out.file("out.gpx");
  // The point counts of track_1 can be followed through the steps: 4 on import, 3 after the trim,
  // 2 after the crop, which takes out the range 0 to 0, and 1 after remove_points, where the
  // repeated 0 counts once and 99 is ignored. Some refusals also pin the order of checks:
  // crop_track and update_metadata on the unknown track_7 report the bad range or field, not the
  // missing track.
  const std::vector<Step> steps = {
      {"claim_analytics_launch", "", true, {"true"}},
      {"claim_analytics_launch", "", true, {"false"}},
      {"self_updates_enabled", "{}", true, {"true"}},
      {"Import_file", path_args("ride.gpx"), false, {"\"Command Import_file not found\""}},
      {"import_file ", path_args("ride.gpx"), false, {"\"Command import_file  not found\""}},
      {"list_files", "", true, {"[]"}},
      {"import_file", path_args("missing.gpx"), false, {R"j({"IoError":"No such file or directory (os error 2)"})j"}},
      {"import_file", path_args("notes.txt"), false,
       {R"({"ParseError":"Unsupported file format. Choose a GPX or FIT file."})"}},
      {"import_file", "{}", false, {"`path`", "`import_file`", ""}},
      {"import_file", path_args("ride.gpx"), true, {R"("id":"track_1")", R"("name":"Morning")", R"("point_count":4)"}},
      {"import_file", path_args("evening.gpx"), true, {R"("id":"track_2")", R"("has_heart_rate":true)", ""}},
      {"import_file", path_args("untimed.gpx"), true, {R"("id":"track_3")", R"("name":"untimed")", ""}},
      {"get_track_data", R"({"trackId":"track_1"})", true,
       {R"("timestamp":"2024-05-01T06:00:20.500+00:00")", R"({"lat":47.003,"lon":8,"elevation":null,)"}},
      {"get_track_data", R"({"trackId":"track_9"})", false, {R"({"TrackNotFound":"track_9"})"}},
      {"trim_track", R"({"trackId":"track_1","cutIndex":3.0,"fromStart":true})", false, {"`cutIndex`", "`trim_track`"}},
      {"trim_track", R"({"trackId":"track_1","cutIndex":-1,"fromStart":true})", false, {"`cutIndex`", "`trim_track`"}},
      {"trim_track", R"({"trackId":"track_1","cutIndex":1,"fromStart":true})", true,
       {R"j("point_count":3)j", R"j("undo_redo":{"can_undo":true,"can_redo":false,"undo_description":"Trim start (1 points)","redo_description":null})j"}},
      {"undo_edit", R"({"trackId":"track_1"})", true,
       {R"j("undo_redo":{"can_undo":false,"can_redo":true,"undo_description":null,"redo_description":"Trim start (1 points)"})j", ""}},
      {"undo_edit", R"({"trackId":"track_1"})", false, {R"({"EditError":"Nothing to undo"})"}},
      {"redo_edit", R"({"trackId":"track_1"})", true, {R"("point_count":3)", ""}},
      {"redo_edit", R"({"trackId":"track_1"})", false, {R"({"EditError":"Nothing to redo"})"}},
      {"get_undo_redo_state", R"({"trackId":"track_1"})", true,
       {R"j({"can_undo":true,"can_redo":false,"undo_description":"Trim start (1 points)","redo_description":null})j"}},
      {"get_undo_redo_state", R"({"trackId":"track_7"})", false, {R"({"TrackNotFound":"track_7"})"}},
      {"crop_track", R"({"trackId":"track_7","startIndex":5,"endIndex":3})", false,
       {R"({"EditError":"start_index must be <= end_index"})"}},
      {"crop_track", R"j({"trackId":"track_1","startIndex":0,"endIndex":0})j", true, {R"j("Crop (1 points)")j", ""}},
      {"remove_points", R"({"trackId":"track_1","indices":[0,0,99]})", true, {R"("Remove 1 points")", R"("point_count":1)"}},
      {"remove_points", R"({"trackId":"track_1","indices":[0.5]})", false, {"`indices`", "`remove_points`"}},
      {"update_metadata", R"({"trackId":"track_7","field":"title","value":"x"})", false,
       {R"({"EditError":"Unknown metadata field: title"})"}},
      {"update_metadata", R"({"trackId":"track_1","field":"name","value":"X"})", true, {R"("name":"X")", R"("Edit name")"}},
      {"update_metadata", R"({"trackId":"track_1","field":"name"})", true, {R"("name":null)", ""}},
      {"shift_timestamps", R"({"trackId":"track_1","offsetSeconds":1.5})", false, {"`offsetSeconds`", "`shift_timestamps`"}},
      {"shift_timestamps", R"j({"trackId":"track_1","offsetSeconds":60})j", true, {R"j("Shift timestamps (60s)")j", ""}},
      {"detect_spikes", R"({"trackId":"track_2","maxSpeedMs":30})", true, {"[]"}},
      {"detect_spikes", R"({"trackId":"track_2","maxSpeedMs":null})", false, {"`maxSpeedMs`", "`detect_spikes`"}},
      {"detect_spikes", R"({"trackId":"track_9","maxSpeedMs":30.5})", false, {R"({"TrackNotFound":"track_9"})"}},
      {"export_file", R"({"trackId":"track_2","outputPath":")" + gpx_out + "\"}", true,
       {R"({"path":")" + gpx_out + R"(","strava_warnings":[]})"}},
      {"export_file", R"({"trackId":"track_3","outputPath":")" + gpx_out + "\"}", true,
       {R"j("Segment 1, point 1: missing timestamp (Strava requires timestamps)","Segment 1, point 2: missing timestamp (Strava requires timestamps)"])j", ""}},
      {"export_file", R"({"trackId":"track_2","outputPath":")" + out.file("x.txt") + "\"}", false,
       {R"({"ExportError":"Choose a .gpx or .fit filename"})"}},
      {"export_file", R"({"trackId":"track_3","outputPath":")" + out.file("x.fit") + "\"}", false, {R"({"ExportError":)", ""}},
      {"export_file", R"({"trackId":"track_9","outputPath":")" + gpx_out + "\"}", false, {R"({"TrackNotFound":"track_9"})"}},
      {"export_file", R"({"trackId":"track_2","outputPath":")" + out.file("no/dir.gpx") + "\"}", false,
       {R"j({"IoError":"No such file or directory (os error 2)"})j"}},
      {"preview_merge", R"({"primaryId":"track_1","secondaryId":"track_3"})", false,
       {R"({"EditError":"Track B has no timestamps -- cannot analyze overlap"})"}},
      {"preview_merge", R"({"primaryId":"track_9","secondaryId":"track_8"})", false, {R"({"TrackNotFound":"track_9"})"}},
      {"preview_merge", R"({"primaryId":"track_1","secondaryId":"track_2"})", true,
       {R"("merge_type":"Sequential","overlap_ratio":0.0)", R"("secondary_channels":["heart_rate"])"}},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"overlay"})", false,
       {"`mergeType`", "`merge_tracks`"}},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_1","mergeType":"Sequential"})", false,
       {R"({"EditError":"Cannot merge a track with itself"})"}},
      {"merge_tracks", R"({"primaryId":"track_3","secondaryId":"track_2","mergeType":"Overlay"})", false,
       {R"({"EditError":"Primary track has no timestamps -- cannot overlay merge"})"}},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"Sequential"})", true,
       {R"({"merged":{"id":"track_4",)", R"("primary_id":"track_1","secondary_id":"track_2"})"}},
      {"undo_merge", "", true, {R"([{"id":"track_1",)", R"(},{"id":"track_2",)"}},
      {"undo_merge", "", false, {R"({"EditError":"No pending merge operation to undo"})"}},
      {"split_track", R"({"trackId":"track_2","splitIndex":2})", false,
       {R"({"EditError":"Split index 2 is too large for track with 3 points"})"}},
      {"split_track", R"({"trackId":"track_2","splitIndex":1})", true,
       {R"({"part1":{"id":"track_5",)", R"("part2":{"id":"track_6",)", R"("original_id":"track_2"})"}},
      {"undo_split", R"({"part1Id":"track_5","part2Id":"track_4"})", false,
       {R"({"EditError":"Split undo IDs do not match pending split"})"}},
      {"undo_split", R"({"part1Id":"track_6","part2Id":"track_5"})", true, {R"({"summary":{"id":"track_2",)", ""}},
      {"undo_split", R"({"part1Id":"track_6","part2Id":"track_5"})", false,
       {R"({"EditError":"No pending split operation to undo"})"}},
      {"close_file", R"({"trackId":"track_3"})", true, {"null"}},
      {"close_file", R"({"trackId":"track_3"})", true, {"null"}},
      {"migrate_direct_data", "", true, {"null"}},
      {"plugin:store|load", "{}", false, {"\"Command plugin:store|load not found\""}},
      {"list_files", "", true, {R"("id":"track_1")", R"("id":"track_2")"}},
      {"import_file", path_args("ride.gpx"), true, {R"("id":"track_7")", ""}},
  };
  IpcProcess ipc;
  run_script(ipc, steps);
  EXPECT_EQ(ipc.wait(), 0);
  // An empty string means that the schema check found no errors.
  EXPECT_EQ(test::gpx_schema_errors_of_file(gpx_out), "");
}

// A refused migration must not spoil a later one. The first process meets an onboarding.json it
// rejects; the second, on the same two folders with that file corrected, replies 2, and a repeat
// in the same process replies 0.
TEST(IpcHarness, MigrationWithAPickedFolder) {
  TempFolder legacy, app;
  legacy.write("settings.json", R"({"language":"fr"})");
  legacy.write("onboarding.json", R"({"completed":null})");
  {
    // The inner scope destroys the first process object before the second is started on the same
    // application folder.
    IpcProcess ipc({"--app-data", app.path(), "--pick", legacy.path()});
    run_script(ipc, {{"migrate_direct_data", "", false, {R"({"IoError":"Invalid completed in onboarding.json"})"}}});
  }
  legacy.write("onboarding.json", R"({"completed":true})");
  IpcProcess ipc({"--app-data", app.path(), "--pick", legacy.path()});
  run_script(ipc, {{"migrate_direct_data", "", true, {"2"}}, {"migrate_direct_data", "", true, {"0"}}});
  // The text must arrive byte for byte, not merely as equivalent JSON.
  EXPECT_EQ(app.read("settings.json"), R"({"language":"fr"})");
}

TEST(IpcHarness, DeeplyNestedRequestValuesAreAnsweredNotRecursedInto) {
  // 300,000 levels, 600,000 bytes. Code that took a stack frame for each level would risk
  // overflowing the stack here.
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  IpcProcess ipc;
  // The nested value sits in an argument that close_file does not use, so it has to be passed over
  // without harm. Closing a track that was never opened still replies null.
  run_script(ipc, {{"close_file", R"({"trackId":"track_1","extra":)" + deep + "}", true, {"null"}},
                   {"list_files", "", true, {"[]"}}});
  // A deep id is echoed whole.
  ipc.send("{\"id\":" + deep + R"(,"cmd":"list_files"})");
  EXPECT_EQ(ipc.read_line(), "{\"id\":" + deep + ",\"ok\":[]}");
  EXPECT_EQ(ipc.wait(), 0);
}

// All requests are written before the first reply is read, so replies may come in any order and
// are matched by id, not by position.
TEST(IpcHarness, RequestsRunConcurrentlyAndEveryReplyComesOutOnce) {
  IpcProcess ipc;
  std::set<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    // The id keeps its JSON quotes, because it is compared with the raw text cut out of the reply
    // line.
    const std::string id = "\"r" + std::to_string(i) + "\"";
    expected.insert(id);
    // Odd numbers import and even ones list, which makes 100 of each.
    ipc.send("{\"id\":" + id + (i % 2 ? R"(,"cmd":"import_file","args":{"path":")" + kFixtures + "ride.gpx\"}}"
                                      : R"(,"cmd":"list_files"})"));
  }
  // This line has no id to give back, while the next one has a usable id but a cmd of the wrong
  // type. Both must still be answered, which makes 202 replies in all.
  ipc.send("not json");
  ipc.send(R"({"id":{"nested":[1,2]},"cmd":7})");
  // Input ends while requests may still be running; their replies must come out all the same.
  ipc.close_input();
  std::set<std::string> seen;
  std::set<std::string> track_ids;
  for (int i = 0; i < 202; ++i) {
    const std::string line = ipc.read_line();
    ASSERT_FALSE(line.empty()) << "reply " << i << " missing";
    // The id ends at the first comma followed by a quote. The comma inside [1,2] is followed by a
    // digit, so the nested id is not cut short. In {"id":"r7","ok":... the id starts at 6, after
    // {"id":, and the comma is at 10, which gives the four characters "r7" with its quotes.
    const auto comma = line.find(",\"");
    const std::string id = line.substr(6, comma - 6);
    if (id == "null" || id == R"({"nested":[1,2]})") {
      EXPECT_NE(line.find("\"err\":\"invalid request line"), std::string::npos) << line;
      // Refused lines are left out of seen, which is later compared with the 200 valid ids alone.
      continue;
    }
    EXPECT_TRUE(seen.insert(id).second) << "twice: " << line;
    EXPECT_NE(line.find(",\"ok\":"), std::string::npos) << line;
    // Only an import reply has an object starting with an id directly after "ok"; a list reply has
    // an array there. The slice starts at the opening quote and stops before the closing one, as
    // in "track_5, which is enough to compare ids for uniqueness.
    if (auto p = line.find(R"("ok":{"id":")"); p != std::string::npos) {
      EXPECT_TRUE(track_ids.insert(line.substr(p + 11, line.find('"', p + 12) - p - 11)).second) << line;
    }
  }
  EXPECT_EQ(seen, expected);
  // One distinct id per import: two imports running at once must never be given the same one.
  EXPECT_EQ(track_ids.size(), 100u);
  // Reading past the last reply gives an empty line, so no request was answered with a surplus
  // one.
  EXPECT_EQ(ipc.read_line(), "");
  EXPECT_EQ(ipc.wait(), 0);
}

// A FIT file of `records` position records of 3 bytes each, all zero: every one is a point at
// 0 N 0 E, so a few bytes of file become a point of a hundred bytes and more in memory.
void write_zero_position_records(const std::string& path, std::size_t records) {
  namespace fit = test::fit;
  // The position as one-byte fields: the smallest record that still gives a point.
  const std::string definition = fit::Msg(20).raw(0, fit::kSint8, std::string(1, '\0')).raw(1, fit::kSint8, std::string(1, '\0')).definition();
  // One block of 1 MiB is written again and again, so the file never has to be held in memory
  // whole.
  const std::string zeros(std::size_t{1} << 20, '\0');
  // Counts the definition and the records, but not the 14-byte header or the two checksum bytes at
  // the end. Each record is one header byte and two one-byte fields.
  const std::size_t data_size = definition.size() + records * 3;
  std::string header;
  header += static_cast<char>(14);
  header += static_cast<char>(0x20);
  header += fit::le(2100, 2) + fit::le(data_size, 4) + ".FIT";
  // Computed over the 12 bytes gathered so far, then appended as the last two of the 14 announced
  // in the first byte.
  header += fit::le(fit::crc16(header), 2);
  std::ofstream out(path, std::ios::binary);
  // The file checksum starts from the header, its own checksum included, and the definition; the
  // loop below carries it on block by block.
  std::uint16_t crc = fit::crc16(header + definition);
  out << header << definition;
  // For 22,000,000 records this is 66,000,000 bytes: 62 full blocks and a last one of 988,288. A
  // record may straddle two blocks, which does not matter as every byte is zero. n is never more
  // than left, so the unsigned count ends at exactly 0.
  for (std::size_t left = records * 3; left > 0;) {
    const std::size_t n = std::min(left, zeros.size());
    out.write(zeros.data(), static_cast<std::streamsize>(n));
    crc = km::fit::fit_crc16(std::string_view(zeros.data(), n), crc);  // the fast one: 66 MB to go over
    left -= n;
  }
  out << fit::le(crc, 2);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Reached on compilers that offer __has_feature. The test for it is nested because a preprocessor
// without it could not parse the call, even behind a defined() check in the same condition.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// 64 MB of file that would take some 5 GB as points, in a process allowed 512 MiB more than it
// has: the import fails with an error of its own, uses no id, and the process goes on serving.
TEST(IpcHarness, AnImportThatRunsOutOfMemoryFailsAndTheHarnessServesOn) {
  if (kSanitized) GTEST_SKIP() << "sanitizers map their shadow memory up front; no address-space limit fits it";
  TempFolder dir;
  const std::string big = dir.file("zeros.fit");
  write_zero_position_records(big, 22'000'000);
  IpcProcess ipc;
  // A first answered request shows that the process is up, so the limit set next is measured from
  // its running size and not from a half-started one.
  run_script(ipc, {{"list_files", "", true, {"[]"}}});
  // Asserted, because without the limit the import below would really go on to take gigabytes.
  ASSERT_TRUE(ipc.limit_address_space_growth(rlim_t{512} << 20));
  // The import before the failure gets track_1 and the one after it track_2, which shows that the
  // failed one used no id. The error gives the file's name without its folder.
  run_script(ipc, {
                      {"import_file", path_args("ride.gpx"), true, {R"("id":"track_1")", R"("point_count":4)"}},
                      {"import_file", R"({"path":")" + big + "\"}", false,
                       {R"({"IoError":"Not enough memory to import zeros.fit"})"}},
                      {"list_files", "", true, {R"("id":"track_1")", R"("name":"Morning")"}},
                      {"import_file", path_args("ride.gpx"), true, {R"("id":"track_2")", R"("point_count":4)"}},
                  });
  EXPECT_EQ(ipc.wait(), 0);
}

// A million points, whose reply text cannot be built in the 96 MiB more the harness is allowed:
// that request gets its error, the others their replies, and the harness ends with its input.
TEST(IpcHarness, AReplyThatRunsOutOfMemoryIsAnErrorAndTheHarnessServesOnAndEnds) {
  if (kSanitized) GTEST_SKIP() << "sanitizers map their shadow memory up front; no address-space limit fits it";
  TempFolder dir;
  const std::string big = dir.file("zeros.fit");
  write_zero_position_records(big, 1'000'000);
  IpcProcess ipc;
  // Both tracks are opened before the limit is set, so the points are already in memory and only
  // the reply text has to fit in the extra space. With 96 MiB for a million points, that is about
  // 100 bytes a point.
  run_script(ipc, {{"import_file", path_args("ride.gpx"), true, {R"("id":"track_1")", ""}},
                   {"import_file", R"({"path":")" + big + "\"}", true, {R"("id":"track_2")", R"("point_count":1000000)"}}});
  ASSERT_TRUE(ipc.limit_address_space_growth(rlim_t{96} << 20));
  // The same command fails for the large track and succeeds for the small one in the same process,
  // and the large track stays open with all its points.
  run_script(ipc, {{"get_track_data", R"({"trackId":"track_2"})", false,
                    {R"({"EditError":"Not enough memory to send the track data."})"}},
                   {"get_track_data", R"({"trackId":"track_1"})", true, {R"({"lat":47.003,"lon":8,"elevation":null,)", ""}},
                   {"list_files", "", true, {R"("id":"track_2")", R"("point_count":1000000)"}}});
  EXPECT_EQ(ipc.wait(), 0);
}

// A track of 40 points under a name of `name_bytes` bytes, after one of four points.
std::string big_name_gpx(const TempFolder& dir, std::size_t name_bytes) {
  std::string gpx = R"(<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>)";
  gpx.append(name_bytes, 'n');
  gpx += "</name><trkseg>";
  for (int i = 0; i < 40; ++i) {
    // Pads to two digits, so i = 7 gives 07 and i = 12 gives 12; the remainder keeps the seconds
    // valid should the number of points grow past 60.
    const std::string ss = (i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
    // Latitudes run from 47.100 to 47.139, one step a second. A step is roughly 111 m, far above
    // the 0.5 m/s limit that the script passes to detect_spikes.
    gpx += "<trkpt lat=\"47." + std::to_string(100 + i) + "\" lon=\"8.5\"><time>2024-05-01T07:00:" + ss + "Z</time></trkpt>";
  }
  return dir.write("named.gpx", gpx + "</trkseg></trk></gpx>");
}

// The harness with a long request and a track whose name makes every reply about it long, in an
// address space a few megabytes larger than it has at each step: every command is answered
// whatever runs short, the harness ends with its input (no crash, no abort), and an edit's reply
// tells the truth about the history it leaves.
TEST(IpcHarness, EveryCommandUnderAnAddressSpaceLimitIsAnsweredTruly) {
  if (kSanitized) GTEST_SKIP() << "sanitizers map their shadow memory up front; no address-space limit fits it";
  std::signal(SIGPIPE, SIG_IGN);  // a harness that died is a failure to report, not the end of the tests
  TempFolder dir;
  const std::string named = big_name_gpx(dir, 4u << 20);
  std::string indices = "[";
  // Makes a request of about 916,000 bytes that repeats the indices 0 to 39, and so names each of
  // the track's 40 points.
  for (int i = 0; i < 333000; ++i) indices += (i ? "," : "") + std::to_string(i % 40);
  indices += "]";
  const std::string t1 = R"({"trackId":"track_1"})";
  // No replies are listed, because which command runs short depends on the limit. A command whose
  // forerunner failed, such as undo_split after a failed split, may be refused, and that counts as
  // an answer too.
  const std::vector<std::pair<std::string, std::string>> script = {
      {"claim_analytics_launch", "{}"},
      {"self_updates_enabled", "{}"},
      {"list_files", "{}"},
      {"get_track_data", t1},
      {"detect_spikes", R"({"trackId":"track_1","maxSpeedMs":0.5})"},
      {"remove_points", R"({"trackId":"track_1","indices":)" + indices + "}"},
      {"shift_timestamps", R"({"trackId":"track_1","offsetSeconds":60})"},
      {"update_metadata", R"({"trackId":"track_1","field":"activity_type","value":"ride"})"},
      {"trim_track", R"({"trackId":"track_1","cutIndex":2,"fromStart":true})"},
      {"crop_track", R"({"trackId":"track_1","startIndex":3,"endIndex":5})"},
      {"remove_points", R"({"trackId":"track_1","indices":[0,1]})"},
      {"undo_edit", t1},
      {"redo_edit", t1},
      {"get_undo_redo_state", t1},
      {"export_file", R"({"trackId":"track_1","outputPath":")" + dir.file("out.gpx") + "\"}"},
      {"preview_merge", R"({"primaryId":"track_1","secondaryId":"track_2"})"},
      {"split_track", R"({"trackId":"track_2","splitIndex":20})"},
      {"undo_split", R"({"part1Id":"track_3","part2Id":"track_4"})"},
      {"merge_tracks", R"({"primaryId":"track_1","secondaryId":"track_2","mergeType":"Overlay"})"},
      {"undo_merge", "{}"},
      {"import_file", R"({"path":")" + named + "\"}"},
      {"migrate_direct_data", "{}"},
      {"close_file", t1},
  };
  // The commands whose successful reply carries an undo_redo member; after each of them the loop
  // asks for the history and compares.
  const std::set<std::string> edits = {"remove_points", "shift_timestamps", "update_metadata", "trim_track",
                                       "crop_track",    "undo_edit",        "redo_edit"};
  // With 0 the process may not grow at all beyond its size after the two imports. The values are
  // rlim_t, so the shift to bytes is done in that type.
  for (const rlim_t extra_mb : {0, 8, 16, 32, 64}) {
    SCOPED_TRACE("address space + " + std::to_string(extra_mb) + " MB");
    IpcProcess ipc;
    run_script(ipc, {{"import_file", R"({"path":")" + named + "\"}", true, {R"("id":"track_1")", ""}},
                     {"import_file", R"({"path":")" + named + "\"}", true, {R"("id":"track_2")", ""}}});
    ASSERT_TRUE(ipc.limit_address_space_growth(extra_mb << 20));
    std::string history = "";  // the undo_redo member as the last reply that told of it left it
    int id = 0;
    const auto send = [&](const std::string& cmd, const std::string& args) {
      ipc.send("{\"id\":" + std::to_string(++id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}");
      const std::string line = ipc.read_line();
      // A line that found no memory to be read in is answered without its id.
      const bool answered = line.rfind("{\"id\":" + std::to_string(id) + ",", 0) == 0 ||
                            line == R"({"id":null,"err":"Not enough memory to take the request"})";
      // Only the first 200 characters are shown, as a reply can carry the name of 4 MiB.
      EXPECT_TRUE(answered) << cmd << " was not answered: " << line.substr(0, 200);
      return line;
    };
    for (const auto& [cmd, args] : script) {
      const std::string line = send(cmd, args);
      // An empty line means that no reply came, so the rest of the script is dropped and the exit
      // status is still checked below.
      if (line.empty()) break;
      if (!edits.count(cmd)) continue;
      const bool ok = line.find(",\"ok\":") != std::string::npos;
      // What the history holds now, asked for in a reply without the long name.
      const std::string state = send("get_undo_redo_state", t1);
      const auto value = [](const std::string& reply_line, const char* key) {
        return test::member_json(reply_line, key);
      };
      if (state.find(",\"ok\":") == std::string::npos) continue;  // that query ran short itself
      const std::string now = value(state, "ok");
      if (ok) {
        // The reply's undo_redo member and the whole value of get_undo_redo_state have the same
        // form, so they are compared as text.
        EXPECT_EQ(value(value(line, "ok"), "undo_redo"), now) << cmd << " replied another history than it left";
      } else if (!history.empty()) {
        EXPECT_EQ(now, history) << cmd << " failed but changed the history";
      }
      history = now;
    }
    EXPECT_EQ(ipc.wait(), 0) << "the harness did not end with its input";
  }
}

}  // namespace
}  // namespace km
