/*
 * Checks that shared_reply_text gives a file descriptor that holds the whole text of a reply and
 * can no longer be changed by whoever receives it.
 */
#include "shell/core/transport/shared_reply.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/core/ipc_router.h"

namespace km::shell {
namespace {

std::string contents(int fd) {
  struct stat st {};
  EXPECT_EQ(fstat(fd, &st), 0);
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  // Reading at offset 0 works wherever the descriptor's own position stands.
  EXPECT_EQ(pread(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  return text;
}

TEST(SharedReply, HoldsExactlyTheReplyTextSealedAgainstChange) {
  // The last reply comes in pieces, one of them empty, and the third has no text, which must
  // arrive as "null".
  const CommandReply cases[] = {{true, "[" + std::string(300000, '7') + "]"},
                                {false, R"({"TrackNotFound":"t"})"},
                                {true, ""},
                                {true, "[1", {std::string(200000, '2'), "", ",3]"}}};
  for (const CommandReply& reply : cases) {
    const int fd = shared_reply_text(reply);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(contents(fd), reply.json.empty() ? "null" : whole_json(reply));
    const int seals = fcntl(fd, F_GET_SEALS);
    EXPECT_EQ(seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL),
              F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    EXPECT_EQ(write(fd, "x", 1), -1);
    // Each text is longer than one byte, so this would shrink the file and meets the shrink seal.
    EXPECT_EQ(ftruncate(fd, 1), -1);
    close(fd);
  }
}

}  // namespace
}  // namespace km::shell
