#include "storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "prefault/background_prefault.h"
#include "prefault/memory_advice.h"

namespace km {
namespace {

AppError io_error(int err) { return AppError::io(os_error_text(err)); }

// The system cuts a path at its first NUL byte, so such a path would name another file than the
// caller's text: refused before any file is touched.
constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The refusal of a path that is no regular file; a folder gives the system's own text for one.
AppError not_regular_file(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return io_error(EISDIR);
  return AppError::io(path + " is not a regular file");
}

// Written a stretch at a time, each stretch's write-back started as soon as it is in, so that
// the disk works while the rest is copied and the closing fsync waits only for the tail.
constexpr std::size_t kWriteStretch = std::size_t{4} << 20;

void start_write_back([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t offset,
                      [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
#endif
}

// 0, or the errno of the failure.
int write_all_at(int fd, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), std::min(bytes.size(), kWriteStretch), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    start_write_back(fd, offset, static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string temporary_name_for(const std::string& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + ".tmp-" + std::to_string(rng() % 1000000000000ULL);
}

}  // namespace

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Result<ReadableFile> ReadableFile::open(const std::string& path) {
  if (has_nul(path)) return AppError::io(kNulInPath);
  // A FIFO or device would block the reader for ever or never end: it is refused before it is
  // opened, and the descriptor is checked again in case another took its place since.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return io_error(errno);
  if (!S_ISREG(st.st_mode)) return not_regular_file(path, st);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  ReadableFile file(fd, 0);
  if (::fstat(fd, &st) != 0) return io_error(errno);
  if (!S_ISREG(st.st_mode)) return not_regular_file(path, st);
  // What the file holds when it is opened; whatever is appended meanwhile is not waited for.
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    ReadableFile dropped(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> ReadableFile::read_all(std::string storage) {
  if (fd_ < 0) return io_error(EBADF);
  const int fd = std::exchange(fd_, -1);
  std::size_t left = static_cast<std::size_t>(size_);
  std::string content = std::move(storage);
  content.clear();
  content.reserve(left);
  advise_huge_pages(content.data(), content.capacity());
  // The storage is mapped in on the side, ahead of the copying.
  BackgroundPrefault prefault;
  prefault.request(content.data(), left);
  char buffer[1 << 16];
  while (left > 0) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, left));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return io_error(err);
    }
    content.append(buffer, static_cast<std::size_t>(n));
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return content;
}

Result<std::string> read_whole_file(const std::string& path, std::string storage) {
  auto file = ReadableFile::open(path);
  if (!file) return file.error();
  return file->read_all(std::move(storage));
}

namespace {

// The file that writing to `path` in place would change: a link names its target, so the rename
// replaces the target and the link stays a link. Only a regular file is replaced: the rename would
// put a regular file in place of a device, FIFO or socket (a device node, for root), or of a link
// that leads nowhere, and such a name is refused and left as it is. A path where nothing is yet
// is created; one that cannot be examined is left to the creation of the temporary to report.
Result<std::string> replaced_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path;
  if (S_ISREG(st.st_mode)) return path;
  if (!S_ISLNK(st.st_mode)) return not_regular_file(path, st);
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return io_error(errno);  // dangling, a loop, or no access on the way
  std::string out(resolved);
  std::free(resolved);
  if (::stat(out.c_str(), &st) != 0) return io_error(errno);
  if (!S_ISREG(st.st_mode)) return not_regular_file(path, st);
  return out;
}

// replaced_file, refusing a file the user may not write. The rename needs only the folder, but
// replacing a file its owner made read-only, or one of another owner, is what truncating it in
// place would be refused: so it is refused in the same words. The effective ids decide, as they
// do for an open.
Result<std::string> writable_replaced_file(const std::string& path) {
  auto target = replaced_file(path);
  if (!target) return target;
  if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return io_error(errno);
  return target;
}

}  // namespace

Result<Written> check_replaceable(const std::string& path) {
  if (has_nul(path)) return AppError::io(kNulInPath);
  const auto target = writable_replaced_file(path);
  if (!target) return target.error();
  // Where the temporary would be created.
  const auto slash = target->find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT) return io_error(errno);
  return Written{};
}

struct AtomicFileWriter::Open {
  int fd = -1;
  std::string temp;
  std::string target;
};

AtomicFileWriter::AtomicFileWriter(std::unique_ptr<Open> open) : open_(std::move(open)) {}
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&&) noexcept = default;

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    AtomicFileWriter dropped(std::move(*this));
    open_ = std::move(other.open_);
  }
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!open_) return;
  ::close(open_->fd);
  ::unlink(open_->temp.c_str());
}

Result<AtomicFileWriter> AtomicFileWriter::open(const std::string& requested_path) {
  if (has_nul(requested_path)) return AppError::io(kNulInPath);
  const auto resolved = writable_replaced_file(requested_path);
  if (!resolved) return resolved.error();
  const std::string& path = *resolved;
  // A file that is replaced keeps its permissions, as it would when truncated in place.
  struct stat existing {};
  const bool keep_mode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  for (int attempt = 0;; ++attempt) {
    auto open = std::make_unique<Open>();
    open->temp = temporary_name_for(path);
    open->target = path;
    open->fd = ::open(open->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (open->fd < 0) {
      if (errno == EEXIST && attempt < 8) continue;
      return io_error(errno);
    }
    AtomicFileWriter writer(std::move(open));
    if (keep_mode && ::fchmod(writer.open_->fd, existing.st_mode & 07777) != 0) return io_error(errno);
    return writer;
  }
}

Result<Written> AtomicFileWriter::write_at(std::uint64_t offset, std::string_view bytes) {
  if (!open_) return AppError::io(os_error_text(EBADF));
  if (const int err = write_all_at(open_->fd, offset, bytes); err != 0) return io_error(err);
  return Written{};
}

Result<Written> AtomicFileWriter::commit() {
  if (!open_) return AppError::io(os_error_text(EBADF));
  const std::unique_ptr<Open> open = std::move(open_);
  int err = ::fsync(open->fd) != 0 ? errno : 0;
  if (::close(open->fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(open->temp.c_str(), open->target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(open->temp.c_str());
    return io_error(err);
  }
  return Written{};
}

Result<Written> write_file_atomically(const std::string& path, std::string_view bytes) {
  auto writer = AtomicFileWriter::open(path);
  if (!writer) return writer.error();
  if (auto written = writer->write_at(0, bytes); !written) return written;
  return writer->commit();
}

}  // namespace km
