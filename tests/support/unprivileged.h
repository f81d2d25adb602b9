#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace km::test {

// What a body run as an unprivileged user found: the texts of its failed checks, one a line
// (empty when every check held); nothing when no unprivileged user could be had.
struct UnprivilegedRun {
  bool ran = false;
  std::string failures;
};

inline constexpr uid_t kNobody = 65534;
// The child's exit code when it could not become `nobody`.
inline constexpr int kNoUnprivilegedUser = 3;

// Runs `body` where the system's permission rules apply: in this process when it is not root's,
// else in a child that has become `nobody` (65534), whose permission checks are the ordinary
// ones rather than root's override. The body reports through its text, since a child's test
// assertions would be lost; it must not start threads of its own that outlive it.
inline UnprivilegedRun run_unprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return {true, body()};
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return {};
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(kNoUnprivilegedUser);
    }
    const std::string failures = body();
    std::size_t at = 0;
    while (at < failures.size()) {
      const ssize_t n = ::write(pipe_fds[1], failures.data() + at, failures.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string failures;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    failures.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoUnprivilegedUser) return {};
    return {true, failures + "\nthe unprivileged child did not end normally"};
  }
  return {true, failures};
}

// A line for UnprivilegedRun::failures when `actual` is not `expected`.
inline std::string unless_equal(const std::string& what, const std::string& actual, const std::string& expected) {
  if (actual == expected) return {};
  return what + ": \"" + actual + "\", expected \"" + expected + "\"\n";
}

}  // namespace km::test
