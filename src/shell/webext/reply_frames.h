#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace km::shell {

// Reads the frames of a streamed reply (shell/core/page_transport.h, kStreamReply) from a
// non-blocking stream socket, each frame's text straight into room its caller gives for it, so
// that a long reply is copied once, into memory that is already mapped in.
class ReplyFrameReader {
 public:
  enum class Step {
    Waiting,  // the socket holds nothing more for now
    Part,     // a part's text is complete, text_size() bytes at the room given for it
    End,      // the reply is complete
    Error,    // the command's error text is complete, as with Part; the reply ends with it
    Broken,   // the stream closed early, failed, or sent a frame out of bounds
  };

  // Gives room for a frame's text of `size` bytes, or null when there can be none.
  using Room = std::function<char*(std::size_t size)>;

  // Reads what the socket holds, up to the end of the next frame. After End, Error or Broken the
  // reader is done and reads nothing more.
  Step read(int fd, const Room& room);
  std::size_t text_size() const { return size_; }

 private:
  unsigned char header_[8] = {};
  std::size_t header_got_ = 0;
  std::uint32_t kind_ = 0;
  std::size_t size_ = 0;
  std::size_t got_ = 0;
  char* text_ = nullptr;
  bool done_ = false;
};

}  // namespace km::shell
