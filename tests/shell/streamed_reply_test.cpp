#include "shell/core/transport/streamed_reply.h"

#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/core/page_transport.h"
#include "shell/webext/reply_frames.h"

namespace km::shell {
namespace {

using Step = ReplyFrameReader::Step;

struct Frame {
  Step step;
  std::string text;
  bool operator==(const Frame&) const = default;
};

// What a page reads from the socket `fd` to its end, as the extension does: non-blocking, each
// text into room of its own.
std::vector<Frame> read_frames(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  ReplyFrameReader reader;
  std::string room;
  std::vector<Frame> frames;
  for (;;) {
    const Step step = reader.read(fd, [&room](std::size_t size) {
      room.assign(size, '\0');
      return room.data();
    });
    if (step == Step::Waiting) {
      pollfd in{fd, POLLIN, 0};
      poll(&in, 1, 1000);
      continue;
    }
    const bool has_text = step == Step::Part || step == Step::Error;
    frames.push_back({step, has_text ? room.substr(0, reader.text_size()) : ""});
    if (step != Step::Part) break;
  }
  close(fd);
  return frames;
}

// A stream whose page end is read to its end on a thread of its own.
struct StreamToPage {
  std::promise<int> started;
  std::future<std::vector<Frame>> read;
  StreamedReply reply{[this](int fd) { started.set_value(fd); }};

  StreamToPage() {
    read = std::async(std::launch::async, [f = started.get_future()]() mutable { return read_frames(f.get()); });
  }
};

std::string array_of(std::size_t bytes, char digit) {
  std::string text(bytes, digit);
  text.front() = '[';
  text.back() = ']';
  return text;
}

TEST(StreamedReply, ASingleRunIsRepliedWholeWithoutAStream) {
  bool started = false;
  StreamedReply one([&started](int fd) {
    started = true;
    close(fd);
  });
  one.run("[1,2]");
  const std::optional<CommandReply> whole = one.finish(streamed_reply());
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(whole->ok && !whole->streamed);
  EXPECT_EQ(whole->json, "[1,2]");

  const auto unused = [](int fd) { close(fd); };
  StreamedReply none(unused);
  EXPECT_EQ(none.finish(streamed_reply())->json, "[]");
  StreamedReply failed(unused);
  failed.run("[1]");
  const std::optional<CommandReply> failure = failed.finish(error_reply(AppError::edit("no")));
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->ok);
  EXPECT_EQ(failure->json, R"({"EditError":"no"})");
  StreamedReply plain(unused);
  EXPECT_EQ(plain.finish(ok_reply("null"))->json, "null");
  EXPECT_FALSE(started);
}

// Every run arrives as it was handed over, also one larger than the socket takes at once, and
// the reply ends with its outcome.
TEST(StreamedReply, RunsReachThePageInOrderThenTheOutcome) {
  const std::vector<std::string> runs = {"[1]", array_of(6 * 1024 * 1024, '7'), "[]", "[{\"a\":\"\u00fc\"}]"};
  for (const bool ok : {true, false}) {
    StreamToPage stream;
    for (const auto& run : runs) stream.reply.run(run);
    const CommandReply outcome = ok ? streamed_reply() : error_reply(AppError::io("disk gone"));
    EXPECT_FALSE(stream.reply.finish(outcome).has_value());
    std::vector<Frame> expected;
    for (const auto& run : runs) expected.push_back({Step::Part, run});
    expected.push_back(ok ? Frame{Step::End, ""} : Frame{Step::Error, R"({"IoError":"disk gone"})"});
    EXPECT_EQ(stream.read.get(), expected) << ok;
  }
}

// A page that has gone, or reads nothing more, never holds up the command's thread for long,
// and neither does a reply dropped before its end.
TEST(StreamedReply, APageThatGoesOrStallsHoldsNothingUp) {
  const std::string big = array_of(5 * 1024 * 1024, '3');
  {
    StreamedReply gone([](int fd) { close(fd); });
    for (int i = 0; i < 3; ++i) gone.run(big);
    EXPECT_FALSE(gone.finish(streamed_reply()).has_value());
  }
  int page = -1;
  {
    StreamedReply stalled([&page](int fd) { page = fd; }, 50);
    for (int i = 0; i < 3; ++i) stalled.run(big);
    EXPECT_FALSE(stalled.finish(streamed_reply()).has_value());
  }
  close(page);
  {
    StreamedReply dropped([&page](int fd) { page = fd; });
    for (int i = 0; i < 3; ++i) dropped.run(big);
  }
  close(page);
}

// Writes `bytes` to `fd` as they are.
void put(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

std::string header(std::uint32_t kind, std::uint32_t length) {
  const std::uint32_t words[2] = {kind, length};
  return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

TEST(ReplyFrameReader, ReadsFramesInPiecesAndRefusesBrokenStreams) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  ReplyFrameReader reader;
  std::string room(16, '\0');
  const auto give = [&room](std::size_t size) { return size <= room.size() ? room.data() : nullptr; };
  const std::string frame = header(kFramePart, 5) + "[1,2]";
  put(fds[1], frame.substr(0, 3));
  EXPECT_EQ(reader.read(fds[0], give), Step::Waiting);
  put(fds[1], frame.substr(3, 7));
  EXPECT_EQ(reader.read(fds[0], give), Step::Waiting);
  put(fds[1], frame.substr(10) + header(kFrameEnd, 0));
  EXPECT_EQ(reader.read(fds[0], give), Step::Part);
  EXPECT_EQ(room.substr(0, reader.text_size()), "[1,2]");
  EXPECT_EQ(reader.read(fds[0], give), Step::End);
  EXPECT_EQ(reader.read(fds[0], give), Step::Broken);  // done: reads nothing more
  close(fds[0]);
  close(fds[1]);

  const std::string broken[] = {
      header(7, 0),                                              // unknown kind
      header(kFrameEnd, 1) + "x",                                // an end that carries text
      header(kFramePart, static_cast<std::uint32_t>(kMaxFrameBytes + 1)),
      header(kFramePart, 17),                                    // more than the room there is
      header(kFramePart, 5).substr(0, 5),                        // closed inside a header
      header(kFramePart, 5) + "[1",                              // closed inside a text
      header(kFramePart, 2) + "[]",                              // closed before the outcome
  };
  for (const std::string& bytes : broken) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    put(fds[1], bytes);
    close(fds[1]);
    ReplyFrameReader r;
    Step step = Step::Part;
    for (int i = 0; i < 4 && step == Step::Part; ++i) step = r.read(fds[0], give);
    EXPECT_EQ(step, Step::Broken) << bytes.size();
    close(fds[0]);
  }
}

}  // namespace
}  // namespace km::shell
