// Runs the built trackfile driver as a user would, through the shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/gpx_schema.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  // The driver's exit status, or -1 when the shell did not exit normally.
  int exit_code;
  std::string out;
};

// Makes `s` one literal shell word. A single quote cannot be escaped inside single quotes, so each
// one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `args` goes into the command line as it stands, so callers must quote each path themselves.
// Standard error is discarded, which means `out` holds standard output alone.
Outcome trackfile(const std::string& args) {
  const std::string cmd = quoted(km::test::binary_path("trackfile")) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // Reached only after reading to the end of the output, so the driver cannot stall on a full pipe
  // while pclose waits for it.
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TrackfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("trackfile-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fixture_ = km::test::source_path("tests/fixtures/two-points.gpx");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path fixture_;
};

// The distance is cut out from between a fixed head and tail, because only its leading digits are
// compared.
TEST_F(TrackfileTest, SummaryPrintsOneJsonLine) {
  const Outcome r = trackfile("summary " + quoted(fixture_.string()));
  EXPECT_EQ(r.exit_code, 0);
  const std::string head =
      R"({"id":"track_1","name":"Lunch loop","activity_type":"cycling","start_time":"2024-05-01T10:00:00+00:00",)"
      R"("duration_seconds":30.5,"distance_meters":)";
  const std::string tail =
      R"(,"point_count":2,"segment_count":1,"has_heart_rate":false,"has_power":false,"has_cadence":false,)"
      R"("has_elevation":true,"has_temperature":false,"has_speed":false,"source_path":")" +
      fixture_.string() + R"(","skipped_fit_records":0,"own_start_time":null})" "\n";
  // Must stop the test here: with shorter output the unsigned subtractions below would wrap
  // around.
  ASSERT_GT(r.out.size(), head.size() + tail.size());
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  const std::string distance = r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
  // Twelve characters cover eight decimals, leaving the last digits of the floating-point result
  // free to differ.
  EXPECT_EQ(distance.substr(0, 12), "111.19508023") << distance;
}

// The FIT copies go through the storage the input was read into, once from GPX and once from FIT.
TEST_F(TrackfileTest, ConvertWritesTheWholeFileAndReadsBack) {
  // Each pass reads what the previous one wrote: fixture to copy.gpx, that to copy.fit, and that
  // to again.fit. A name or point lost in one step therefore shows up in the later ones too.
  fs::path in = fixture_;
  for (const char* name : {"copy.gpx", "copy.fit", "again.fit"}) {
    SCOPED_TRACE(name);
    const fs::path out = dir_ / name;
    // A failed conversion ends the test, since the checks below and the next pass need its output.
    ASSERT_EQ(trackfile("convert " + quoted(in.string()) + " " + quoted(out.string())).exit_code, 0);
    if (out.extension() == ".gpx") {
      EXPECT_EQ(km::test::gpx_schema_errors_of_file(out.string()), "");
    }
    const Outcome again = trackfile("summary " + quoted(out.string()));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find(R"("point_count":2)"), std::string::npos);
    EXPECT_NE(again.out.find(R"("name":"Lunch loop")"), std::string::npos);
    in = out;
  }
}

TEST_F(TrackfileTest, FailuresPrintTheErrorAndLeaveTheOutputAlone) {
  const fs::path out = dir_ / "keep.gpx";
  std::ofstream(out) << "previous content";
  // Reading this to its end would never finish, and opening the FIFO below would block with no
  // writer. Both must be refused by file type, the first one through a symbolic link.
  fs::create_symlink("/dev/zero", dir_ / "zero.fit");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.gpx").c_str(), 0600), 0);
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"summary " + quoted((dir_ / "missing.gpx").string()), R"j({"IoError":"No such file or directory (os error 2)"})j"},
      {"summary " + quoted(fixture_.string() + ".txt"),
       R"j({"IoError":"No such file or directory (os error 2)"})j"},  // the file is read first
      {"summary " + quoted((dir_ / "zero.fit").string()), R"({"IoError":")" + (dir_ / "zero.fit").string() + R"( is not a regular file"})"},
      {"summary " + quoted((dir_ / "pipe.gpx").string()), R"({"IoError":")" + (dir_ / "pipe.gpx").string() + R"( is not a regular file"})"},
      {"convert " + quoted(fixture_.string()) + " " + quoted((dir_ / "out.txt").string()),
       R"({"ExportError":"Choose a .gpx or .fit filename"})"},
      {"convert " + quoted((dir_ / "missing.gpx").string()) + " " + quoted(out.string()),
       R"j({"IoError":"No such file or directory (os error 2)"})j"},
      {"convert " + quoted(fixture_.string()) + " " + quoted((dir_ / "no-such-dir" / "x.gpx").string()),
       R"j({"IoError":"No such file or directory (os error 2)"})j"},
  };
  for (const auto& c : cases) {
    const Outcome r = trackfile(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args;
    // The error is expected on standard output, as one JSON line.
    EXPECT_EQ(r.out, c.error + "\n") << c.args;
  }
  // The conversion aimed at this file fails on its missing input, so the old content must survive.
  EXPECT_EQ(slurp(out), "previous content");
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  // Counts entries other than the three made above, so a temporary file left by a failed
  // conversion is caught as well.
  std::size_t leftovers = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    const auto name = e.path().filename();
    leftovers += name != "keep.gpx" && name != "zero.fit" && name != "pipe.gpx";
  }
  EXPECT_EQ(leftovers, 0u);
}

// Here the file exists and can be read, so the extension is what gets reported, unlike the missing
// .txt path above, which gives an IoError.
TEST_F(TrackfileTest, UnsupportedInputExtension) {
  const fs::path txt = dir_ / "ride.txt";
  std::ofstream(txt) << "<gpx/>";
  const Outcome r = trackfile("summary " + quoted(txt.string()));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, R"({"ParseError":"Unsupported file format. Choose a GPX or FIT file."})" "\n");
}

}  // namespace
