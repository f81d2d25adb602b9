/*
 * Puts a reply's JSON text, which may come in several pieces, into one anonymous memory file and
 * seals it once it is complete.
 */
#include "shell/core/transport/shared_reply.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "shell/core/ipc_router.h"

namespace km::shell {

int shared_reply_text(const CommandReply& reply) {
  const int fd = memfd_create("kestrimondal-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // False means that the file is incomplete; an interrupted write is tried again, a short one
  // continued.
  const auto write_all = [fd](std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = write(fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  bool written = write_all(reply_json(reply));
  // The pieces follow the first text in order with nothing between them, and the first failure
  // ends the loop.
  for (std::size_t i = 0; written && i < reply.more_json.size(); ++i) written = write_all(reply.more_json[i]);
  if (!written || lseek(fd, 0, SEEK_SET) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace km::shell
