/*
 * Reads a framed reply from a non-blocking socket as a state machine that can stop at any byte and
 * resume on the next call. Header bytes collect in the reader; once they are whole and checked,
 * the caller's room takes the text directly. The counters for header and text survive between
 * calls, so a Waiting result loses nothing.
 */
#include "shell/webext/reply_frames.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "shell/core/page_transport.h"

namespace km::shell {
namespace {

enum class Got { Done, Waiting, Broken };

// Reads into `into` until `got` reaches `size`.
Got read_into(int fd, char* into, std::size_t size, std::size_t& got) {
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Got::Waiting;
    } else {
      return Got::Broken;  // closed before the frame's end, or failed
    }
  }
  return Got::Done;
}

}  // namespace

ReplyFrameReader::Step ReplyFrameReader::read(int fd, const Room& room) {
  if (done_) return Step::Broken;
  const auto broken = [this] {
    done_ = true;
    return Step::Broken;
  };
  // A full header_got_ means an earlier call stopped inside the text, so the header is skipped and
  // room is not asked for twice.
  if (header_got_ < kFrameHeaderBytes) {
    const Got got = read_into(fd, reinterpret_cast<char*>(header_), kFrameHeaderBytes, header_got_);
    if (got == Got::Waiting) return Step::Waiting;
    if (got == Got::Broken) return broken();
    std::uint32_t words[2];
    std::memcpy(words, header_, sizeof words);
    kind_ = words[0];
    size_ = words[1];
    got_ = 0;
    const bool known = kind_ == kFramePart || kind_ == kFrameError || (kind_ == kFrameEnd && size_ == 0);
    if (!known || size_ > kMaxFrameBytes) return broken();
    if (kind_ == kFrameEnd) {
      done_ = true;
      return Step::End;
    }
    text_ = room(size_);
    if (text_ == nullptr) return broken();
  }
  // With size_ 100 and 60 bytes here, got_ stays at 60 and the next call reads the other 40 into
  // the same room, which must still be valid then.
  const Got got = read_into(fd, text_, size_, got_);
  if (got == Got::Waiting) return Step::Waiting;
  if (got == Got::Broken) return broken();
  header_got_ = 0;
  if (kind_ == kFrameError) {
    done_ = true;
    return Step::Error;
  }
  return Step::Part;
}

}  // namespace km::shell
