/*
 * Checks the platform wrapper that answers dialogs from a JSON queue in a file and logs calls to a
 * record file, with a fake platform beneath it in the place of a real desktop. A test writes
 * answers, makes dialog calls, then looks at three things: what the callback got, what the record
 * says and what reached the fake. The wrapper takes one entry off the queue per dialog and passes
 * the call on to the fake when there is no entry or no file.
 */
#include "shell/core/scripted_platform.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/app_services.h"
#include "support/shell_fakes.h"
#include "support/temp_folder.h"

namespace km::shell {
namespace {

using Paths = std::optional<std::vector<std::string>>;

// A wrapper around a fake platform, with its answers and record files in a temporary folder. The
// answers file does not exist until answers() writes it, which is how a test gets the case of a
// missing file.
struct Scripted {
  km::test::TempFolder dir;
  test::FakePlatform inner;
  // Optional because it is built in the constructor's body, once the file paths are known.
  std::optional<ScriptedPlatform> platform;

  explicit Scripted(bool with_record = true) {
    ScriptedAnswers a;
    a.dialog_answers_file = dir.file("answers.json");
    if (with_record) a.record_file = dir.file("record.jsonl");
    platform.emplace(inner, a);
  }
  void answers(const std::string& json) { dir.write("answers.json", json); }
  Paths open(bool multiple = false, bool directory = false) {
    OpenDialogOptions o;
    o.multiple = multiple;
    o.directory = directory;
    o.title = "Pick";
    // A cancelled dialog yields nullopt, so this start value tells a callback that never ran from
    // a cancel. The callback writes to a local, so it has to run before open_dialog returns.
    Paths got = std::vector<std::string>{"<no answer>"};
    platform->open_dialog(o, [&](Paths p) { got = std::move(p); });
    return got;
  }
  std::optional<std::string> save() {
    SaveDialogOptions o;
    o.default_path = "Evening Ride.gpx";
    o.filters = {{"GPX", {"gpx"}}};
    std::optional<std::string> got = "<no answer>";
    platform->save_dialog(o, [&](std::optional<std::string> p) { got = std::move(p); });
    return got;
  }
  std::vector<std::string> record_lines() const {
    std::vector<std::string> lines;
    std::string all = dir.read("record.jsonl");
    // Takes only lines that end in a newline: "a\nb\n" gives a and b, while a last line cut short
    // would be left out.
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    return lines;
  }
};

TEST(ScriptedPlatform, AnswersTheQueueInOrderThenAsksAPerson) {
  Scripted s;
  s.answers(R"([{"dialog":"open","paths":["/t/a.gpx","/t/b.fit"]},
                {"dialog":"open","paths":["/t/a.gpx","/t/b.fit"]},
                {"dialog":"save","path":"/t/out.gpx"},
                {"dialog":"folder","path":"/t/exports"},
                {"dialog":"save","cancel":true},
                {"dialog":"message","answer":true}])");
  EXPECT_EQ(s.open(true), Paths({"/t/a.gpx", "/t/b.fit"}));
  // The entry has two paths but is used up whole: b.fit is not kept for the next call.
  EXPECT_EQ(s.open(false), Paths({"/t/a.gpx"})) << "a single pick takes the first path";
  EXPECT_EQ(s.save(), "/t/out.gpx");
  // An open dialog for a directory is answered by a "folder" entry, and is recorded as
  // folder_dialog below.
  EXPECT_EQ(s.open(false, true), Paths({"/t/exports"}));
  EXPECT_EQ(s.save(), std::nullopt);
  bool yes = false;
  s.platform->message_dialog(MessageDialogOptions{"Discard?", "Confirm", MessageKind::Info, true, "", ""},
                             [&](bool b) { yes = b; });
  EXPECT_TRUE(yes);
  // Used entries are removed from the file itself, so a script outside can see how far the queue
  // has come.
  EXPECT_EQ(s.dir.read("answers.json"), "[]");
  EXPECT_TRUE(s.inner.open_requests.empty() && s.inner.save_requests.empty() && s.inner.messages.empty());

  s.inner.open_answer = std::vector<std::string>{"/home/ada/picked.gpx"};
  EXPECT_EQ(s.open(), Paths({"/home/ada/picked.gpx"})) << "an empty queue opens the real dialog";
  ASSERT_EQ(s.inner.open_requests.size(), 1u);
  EXPECT_EQ(s.inner.open_requests[0].title, "Pick");

  auto lines = s.record_lines();
  // Six scripted dialogs and the one that went to the fake: a dialog answered by hand is recorded
  // too, with scripted set to false.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], R"({"call":"save_dialog","title":"","defaultPath":"Evening Ride.gpx",)"
                      R"("filters":[{"name":"GPX","extensions":["gpx"]}],"answer":"/t/out.gpx","scripted":true})");
  EXPECT_NE(lines[3].find(R"("call":"folder_dialog")"), std::string::npos) << lines[3];
  EXPECT_NE(lines[6].find(R"("answer":["/home/ada/picked.gpx"],"scripted":false)"), std::string::npos) << lines[6];
}

TEST(ScriptedPlatform, RefilledBetweenStepsAndMissingFileAsksAPerson) {
  Scripted s;
  s.inner.save_answer = "/home/ada/by-hand.gpx";
  EXPECT_EQ(s.save(), "/home/ada/by-hand.gpx") << "no answers file";
  s.answers(R"([{"dialog":"save","path":"/t/first.gpx"}])");
  EXPECT_EQ(s.save(), "/t/first.gpx");
  s.answers(R"([{"dialog":"save","path":"/t/second.gpx"}])");
  EXPECT_EQ(s.save(), "/t/second.gpx");
  // Only the first save, made before there was a file, reached the fake. The file is read afresh
  // for later dialogs, so a script can refill it between steps.
  EXPECT_EQ(s.inner.save_requests.size(), 1u);
}

TEST(ScriptedPlatform, AnswerForAnotherDialogCancelsAndSaysWhy) {
  Scripted s;
  s.answers(R"([{"dialog":"save","path":"/t/out.gpx"},{"dialog":"open","paths":["/t/a.gpx"]}])");
  // The next entry is for a save dialog. The open dialog is cancelled and the entry dropped, so
  // the queue moves on instead of failing on the same entry again.
  EXPECT_EQ(s.open(), std::nullopt);
  EXPECT_EQ(s.open(), Paths({"/t/a.gpx"})) << "the mismatched answer was used up";
  auto lines = s.record_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("error":"the next answer is for a save dialog, not for this open dialog")"),
            std::string::npos)
      << lines[0];

  s.answers("not json");
  EXPECT_EQ(s.save(), std::nullopt);
  EXPECT_NE(s.record_lines().back().find("not a JSON array"), std::string::npos);
  // A file that cannot be parsed cancels the dialog, unlike a missing or empty queue, which asks
  // the person.
  EXPECT_TRUE(s.inner.save_requests.empty());
}

TEST(ScriptedPlatform, RevealAndRestartAreRecordedInsteadOfDone) {
  Scripted s;
  std::string error = "<no answer>";
  s.platform->reveal_item("/t/Evening Ride.gpx", [&](std::string e) { error = std::move(e); });
  s.platform->restart();
  // An empty error string means success, so the caller sees the reveal as done although nothing
  // was opened.
  EXPECT_EQ(error, "");
  EXPECT_TRUE(s.inner.revealed.empty());
  EXPECT_EQ(s.inner.restarts, 0);
  EXPECT_EQ(s.record_lines(),
            (std::vector<std::string>{R"({"call":"reveal_item","path":"/t/Evening Ride.gpx"})", R"({"call":"restart"})"}));

  // With no record file there is nowhere to note these calls, so they go through to the platform
  // beneath.
  Scripted plain(false);
  plain.platform->reveal_item("/t/x.gpx", [](std::string) {});
  plain.platform->restart();
  EXPECT_EQ(plain.inner.revealed, std::vector<std::string>{"/t/x.gpx"});
  EXPECT_EQ(plain.inner.restarts, 1);
}

TEST(ScriptedPlatform, ResourceFolderAndFolderPickOfTheCommands) {
  test::FakePlatform inner;
  inner.folders.home = "/home/ada";
  inner.folders.executable = "/opt/kestrimondal/kestrimondal";
  km::test::TempFolder dir;
  ScriptedAnswers a;
  a.resource_folder = "/srv/test-resources/";
  // No record file is set here: the queue answers dialogs without one.
  a.dialog_answers_file = dir.write("answers.json", R"([{"dialog":"folder","path":"/t/exports"}])");
  ScriptedPlatform platform(inner, a);
  // The configured folder replaces the one derived from the executable and loses its trailing
  // slash. The fake's own inputs, checked next, still give the executable's folder.
  EXPECT_EQ(resolve_base_directory(BaseDirectory::Resource, platform.folder_inputs()).value(), "/srv/test-resources");
  EXPECT_EQ(resolve_base_directory(BaseDirectory::Resource, inner.folder_inputs()).value(), "/opt/kestrimondal");

  AppShellServices services(platform);
  EXPECT_EQ(services.pick_folder(), "/t/exports");
  EXPECT_EQ(services.pick_folder(), std::nullopt) << "the fake person cancels";
}

}  // namespace
}  // namespace km::shell
