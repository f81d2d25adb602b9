/*
 * Starts the built application as a child process with a chosen argument list and environment,
 * gathers its stderr and exit status into an Outcome, and checks how a run ends when the
 * environment names no display.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace {

struct Outcome {
  // Stays -1 when the child could not be started or was ended by a signal, so neither can pass for
  // a real exit code.
  int exit_code = -1;
  std::string stderr_text;
};

// Runs the application with exactly `env` as its environment and waits for it.
Outcome run_app(std::vector<std::string> args, std::vector<std::string> env) {
  std::string exe = km::test::binary_path("kestrimondal");
  args.insert(args.begin(), exe);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int err_pipe[2];
  EXPECT_EQ(pipe(err_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  pid_t pid = 0;
  Outcome out;
  int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end must go before the read loop, or read would never report the end of
  // the stream.
  close(err_pipe[1]);
  char buf[4096];
  // Drained before waitpid: a child that fills the pipe would otherwise block while the parent
  // waits for it.
  for (ssize_t n; (n = read(err_pipe[0], buf, sizeof buf)) > 0;) out.stderr_text.append(buf, static_cast<std::size_t>(n));
  close(err_pipe[0]);
  if (spawned != 0) return out;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  return out;
}

TEST(Startup, WithoutADisplayTheRunFailsWithExitCode101AndOneLine) {
  if (access((km::test::binary_path("kestrimondal")).c_str(), X_OK) != 0) {
    GTEST_SKIP() << "the application is not built (no GTK)";
  }
  const km::test::TempFolder home_folder;
  const std::string& home = home_folder.path();
  // Arguments and variables of its own are ignored: the outcome is the same with or without.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--help", "--automation"}}) {
    Outcome o = run_app(args, {std::string("HOME=") + home, "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory"});
    EXPECT_EQ(o.exit_code, 101);
    EXPECT_EQ(o.stderr_text.rfind("error while running the application: ", 0), 0u) << o.stderr_text;
    // The first newline must be the last character. For empty text both sides are npos, so the
    // prefix check above is what catches silence.
    EXPECT_EQ(o.stderr_text.find('\n'), o.stderr_text.size() - 1) << "one line: " << o.stderr_text;
  }
}

}  // namespace
