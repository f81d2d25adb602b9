#include "shell/core/transport/streamed_reply.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "shell/core/page_transport.h"

namespace km::shell {
namespace {

// The one array text of the elements of `arrays`, each a compact array text.
std::string joined_elements(const std::vector<std::string>& arrays) {
  std::string out = "[";
  for (const std::string& a : arrays) {
    const std::string_view elements = std::string_view(a).substr(1, a.size() - 2);
    if (elements.empty()) continue;
    if (out.size() > 1) out.push_back(',');
    out += elements;
  }
  out.push_back(']');
  return out;
}

// Room for a few runs in the socket, where the system allows it, so that the page finds the next
// run there as soon as it has parsed one.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;

}  // namespace

StreamedReply::StreamedReply(std::function<void(int fd)> start, int stall_ms)
    : start_(std::move(start)), stall_ms_(stall_ms) {}

StreamedReply::~StreamedReply() {
  stop_writing();
  if (fd_ >= 0) close(fd_);
}

void StreamedReply::run(std::string array_text) {
  std::unique_lock lock(mutex_);
  if (mode_ == Mode::Holding) {
    if (!held_) {
      held_ = std::move(array_text);
      return;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      mode_ = Mode::Streaming;
      fd_ = fds[0];
      setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
      start_(fds[1]);
      queue(kFramePart, std::move(*held_));
      try {
        writer_ = std::jthread([this] { write_frames(); });
      } catch (const std::exception&) {  // no thread, or no memory for one
        // Without a thread of its own, finish() writes every frame.
      }
    } else {
      mode_ = Mode::Keeping;
      kept_.push_back(std::move(*held_));
    }
    held_.reset();
  }
  if (mode_ == Mode::Keeping) {
    kept_.push_back(std::move(array_text));
    return;
  }
  queue(kFramePart, std::move(array_text));
}

std::optional<CommandReply> StreamedReply::finish(CommandReply reply) {
  {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Holding) {
      if (!reply.ok || !reply.streamed) return reply;
      return ok_reply(held_ ? std::move(*held_) : std::string("[]"));
    }
    if (mode_ == Mode::Keeping) return reply.ok ? ok_reply(joined_elements(kept_)) : reply;
    if (reply.ok) queue(kFrameEnd, {});
    else queue(kFrameError, whole_json(reply));
    last_queued_ = true;
  }
  if (writer_.joinable()) writer_.join();
  else write_frames();
  return std::nullopt;
}

void StreamedReply::queue(std::uint32_t kind, std::string text) {
  // The page has gone: what it would have read is dropped at once.
  if (gone_) return;
  frames_.push_back(Frame{{kind, static_cast<std::uint32_t>(text.size())}, std::move(text)});
  queued_.notify_one();
}

void StreamedReply::write_frames() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !frames_.empty() || last_queued_ || gone_; });
    if (gone_ || frames_.empty()) break;
    const Frame frame = std::move(frames_.front());
    frames_.pop_front();
    lock.unlock();
    const bool sent = send_frame(frame);
    lock.lock();
    if (!sent) {
      gone_ = true;
      frames_.clear();
    }
  }
  // The page reads the end of the stream as the end of the reply.
  shutdown(fd_, SHUT_WR);
}

bool StreamedReply::send_frame(const Frame& frame) {
  std::size_t sent = 0;
  const std::size_t size = kFrameHeaderBytes + frame.text.size();
  while (sent < size) {
    iovec parts[2];
    int count = 0;
    if (sent < kFrameHeaderBytes) {
      const char* header = reinterpret_cast<const char*>(frame.header);
      parts[count++] = {const_cast<char*>(header) + sent, kFrameHeaderBytes - sent};
    }
    const std::size_t text_sent = sent > kFrameHeaderBytes ? sent - kFrameHeaderBytes : 0;
    if (text_sent < frame.text.size()) {
      parts[count++] = {const_cast<char*>(frame.text.data()) + text_sent, frame.text.size() - text_sent};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t n = sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;  // the page has gone
    pollfd room{fd_, POLLOUT, 0};
    const int ready = poll(&room, 1, stall_ms_);
    if (ready == 0) return false;  // the page has read nothing for too long
    if (ready < 0 && errno != EINTR) return false;
  }
  return true;
}

void StreamedReply::stop_writing() {
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
    frames_.clear();
  }
  queued_.notify_one();
  // A write that waits for room gives up at once.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (writer_.joinable()) writer_.join();
}

}  // namespace km::shell
