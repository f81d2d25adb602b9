/*
 * Copies a reply's JSON text into an anonymous memory file, then rewinds and seals it, so that the
 * reader of the descriptor finds fixed contents from the first byte.
 */
#include "shell/core/shared_reply.h"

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
  std::string_view text = reply_json(reply);
  bool written = true;
  while (written && !text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    // A write may take only part of the text; the loop goes on with the rest.
    if (written) text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!written || lseek(fd, 0, SEEK_SET) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    // close() can change errno, so the first failure's code is kept across it.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace km::shell
