#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/reply.h"

namespace km::shell {

// The UI process's end of a reply streamed to the page (page_transport.h, kStreamReply): takes a
// command's runs and writes them as frames to a stream socket whose other end goes to the page.
// A thread of its own writes them as fast as the page reads, so that neither the command's
// threads nor the page wait for the other. A result of a single run is not streamed: finish()
// gives it back as a whole reply.
class StreamedReply final : public ReplyStream {
 public:
  static constexpr int kStallMilliseconds = 30000;

  // `start` is called once, when a second run comes, with the socket's other end, which it then
  // owns and must send to the page. Should the socket not be made, the runs are kept and
  // finish() gives back the whole result. `stall_ms` bounds the wait for a page that reads
  // nothing more.
  explicit StreamedReply(std::function<void(int fd)> start, int stall_ms = kStallMilliseconds);
  // Without finish(), what the page has not read yet is dropped.
  ~StreamedReply() override;
  StreamedReply(const StreamedReply&) = delete;
  StreamedReply& operator=(const StreamedReply&) = delete;

  void run(std::string array_text) override;

  // Called once with the command's reply, after its last run. The reply that still has to go to
  // the page the usual way; or nothing, when it went on the stream: returns once the page has
  // read every frame, has gone, or has read nothing for `stall_ms`.
  std::optional<CommandReply> finish(CommandReply reply);

 private:
  struct Frame {
    std::uint32_t header[2];
    std::string text;
  };
  enum class Mode { Holding, Streaming, Keeping };

  void queue(std::uint32_t kind, std::string text);
  // Writes the frames as they come, until the last or until the page has gone.
  void write_frames();
  bool send_frame(const Frame& frame);
  void stop_writing();

  std::function<void(int)> start_;
  const int stall_ms_;
  std::mutex mutex_;
  std::condition_variable queued_;
  Mode mode_ = Mode::Holding;
  std::optional<std::string> held_;  // the first run, until a second tells that the result is long
  std::vector<std::string> kept_;    // the runs, when no socket could be made
  std::deque<Frame> frames_;
  bool last_queued_ = false;
  bool gone_ = false;  // the page will read no more
  int fd_ = -1;
  std::jthread writer_;
};

}  // namespace km::shell
