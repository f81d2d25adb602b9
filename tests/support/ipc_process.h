#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"

extern char** environ;

namespace km::test {

// The kestrimondal-ipc harness as a child process, talked to over its standard streams.
class IpcProcess {
 public:
  explicit IpcProcess(const std::vector<std::string>& options = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string binary = binary_path("kestrimondal-ipc");
    std::vector<std::string> args = {binary};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << binary;
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }

  ~IpcProcess() {
    close_input();
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (from_child_ >= 0) ::close(from_child_);
  }

  IpcProcess(const IpcProcess&) = delete;
  IpcProcess& operator=(const IpcProcess&) = delete;

  void send(const std::string& line) {
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(to_child_, data.data() + done, data.size() - done);
      if (n <= 0) {
        ADD_FAILURE() << "write to harness failed";
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  // The next reply line without its newline; empty after 20 s or at the end of the output.
  std::string read_line() {
    while (true) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{from_child_, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return "";
      char chunk[65536];
      const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Caps the harness's address space at its present size plus `extra` bytes, so that whatever it
  // allocates beyond that fails. Its start-up (one thread per core) is over once it has answered
  // a request. Not under sanitizers, whose shadow memory no such limit leaves room for.
  bool limit_address_space_growth(rlim_t extra) {
    if (pid_ <= 0) return false;
    std::ifstream statm("/proc/" + std::to_string(pid_) + "/statm");
    rlim_t pages = 0;
    if (!(statm >> pages)) return false;
    const rlim_t bytes = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extra;
    const rlimit limit{bytes, bytes};
    return ::prlimit(pid_, RLIMIT_AS, &limit, nullptr) == 0;
  }

  void close_input() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
  }

  // Waits for the harness to end; its exit status.
  int wait() {
    close_input();
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

}  // namespace km::test
