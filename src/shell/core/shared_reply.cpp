#include "shell/core/shared_reply.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include "shell/core/ipc_router.h"

namespace km::shell {
namespace {

bool write_all(int fd, iovec* parts, int count) {
  while (count > 0) {
    const ssize_t n = writev(fd, parts, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

int shared_reply_envelope(const CommandReply& reply) {
  const int fd = memfd_create("kestrimondal-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const EnvelopeParts parts = envelope_parts(reply);
  iovec pieces[] = {{const_cast<char*>(parts.head.data()), parts.head.size()},
                    {const_cast<char*>(parts.body.data()), parts.body.size()},
                    {const_cast<char*>(parts.tail.data()), parts.tail.size()}};
  if (!write_all(fd, pieces, 3) || lseek(fd, 0, SEEK_SET) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace km::shell
