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

// The longest name the folder takes; 255 where it does not say.
std::size_t name_limit(int dir) {
  const long limit = ::fpathconf(dir, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// A hidden name beside `name`, within the folder's limit: a name already at the limit is cut
// before the suffix, at the start of a character, so that every legal name can be replaced.
std::string temporary_name_for(const std::string& name, std::size_t limit) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  const std::string suffix = ".tmp-" + std::to_string(rng() % 1000000000000ULL);
  std::size_t keep = std::min(name.size(), limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + suffix;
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

// The file descriptor of a folder, closed with it.
class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Folder& operator=(Folder&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Where a replacement happens: the folder, looked up once, so that a link on the way that is
// switched meanwhile cannot send the temporary, the rename or its clean-up elsewhere; the name
// within it; and what stands there now.
struct Place {
  Folder folder;  // none where the folder does not exist (yet)
  std::string name;
  bool exists = false;
  struct stat st {};
};

// The place that writing to `path` would change: a link names its target, so the rename replaces
// the target and the link stays a link. Only a regular file is replaced: the rename would put a
// regular file in place of a device, FIFO or socket (a device node, for root), or of a link that
// leads nowhere, and such a name is refused and left as it is. A file the user may not write is
// refused as truncating it would be: the rename needs only the folder, but replacing a file its
// owner made read-only, or one of another owner, is what an open for writing would refuse. The
// effective ids decide, as they do for an open.
Result<Place> place_of(const std::string& requested) {
  if (has_nul(requested)) return AppError::io(kNulInPath);
  std::string path = requested;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return io_error(errno);  // dangling, a loop, or no access on the way
    path = resolved;
    std::free(resolved);
  }
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  Place place;
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  place.folder = Folder(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (place.folder.fd() < 0) {
    if (errno == ENOENT) return place;
    return io_error(errno);
  }
  if (place.name.empty()) return io_error(EISDIR);
  if (::fstatat(place.folder.fd(), place.name.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) == 0) {
    place.exists = true;
    if (!S_ISREG(place.st.st_mode)) return not_regular_file(requested, place.st);
    if (::faccessat(place.folder.fd(), place.name.c_str(), W_OK, AT_EACCESS) != 0) return io_error(errno);
  } else if (errno != ENOENT) {
    return io_error(errno);
  }
  return place;
}

// Whether a temporary with the existing file's owner, group and mode can be made: only root may
// give a file to another owner, and only a member to a group.
bool keeps_attributes(int fd, const struct stat& existing) {
  if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
      ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return false;
  }
  // After the owner, which clears the set-id bits.
  return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

}  // namespace

Result<Written> check_replaceable(const std::string& path) {
  auto place = place_of(path);
  if (!place) return place.error();
  // An existing file is written in place where the folder takes no temporary.
  if (place->folder.fd() < 0 || place->exists) return Written{};
  if (::faccessat(place->folder.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) return io_error(errno);
  return Written{};
}

struct AtomicFileWriter::Open {
  Folder folder;
  std::string name;
  std::string temp;  // within the folder; empty when the file is written in place
  int fd = -1;
  std::uint64_t end = 0;  // in place: where the new content ends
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
  if (!open_->temp.empty()) ::unlinkat(open_->folder.fd(), open_->temp.c_str(), 0);
}

bool AtomicFileWriter::in_place() const { return open_ && open_->temp.empty(); }

Result<AtomicFileWriter> AtomicFileWriter::open(const std::string& requested_path) {
  auto place = place_of(requested_path);
  if (!place) return place.error();
  if (place->folder.fd() < 0) return io_error(ENOENT);
  auto open = std::make_unique<Open>();
  open->folder = std::move(place->folder);
  open->name = std::move(place->name);
  const int dir = open->folder.fd();
  // A rename would part a file from its other links, and from an owner the user cannot give a
  // new file; truncating it keeps both, as it keeps a file the user may write in a folder they
  // may not.
  bool in_place = place->exists && place->st.st_nlink > 1;
  const std::size_t limit = name_limit(dir);
  for (int attempt = 0; !in_place; ++attempt) {
    open->temp = temporary_name_for(open->name, limit);
    open->fd = ::openat(dir, open->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (open->fd < 0) {
      const int err = errno;
      open->temp.clear();
      if (err == EEXIST && attempt < 8) continue;
      if (place->exists && (err == EACCES || err == EPERM)) {
        in_place = true;
        break;
      }
      return io_error(err);
    }
    if (!place->exists || keeps_attributes(open->fd, place->st)) return AtomicFileWriter(std::move(open));
    ::close(open->fd);
    ::unlinkat(dir, open->temp.c_str(), 0);
    open->temp.clear();
    in_place = true;
  }
  open->fd = ::openat(dir, open->name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (open->fd < 0) return io_error(errno);
  AtomicFileWriter writer(std::move(open));
  struct stat st {};
  if (::fstat(writer.open_->fd, &st) != 0) return io_error(errno);
  if (!S_ISREG(st.st_mode)) return not_regular_file(requested_path, st);
  return writer;
}

Result<Written> AtomicFileWriter::write_at(std::uint64_t offset, std::string_view bytes) {
  if (!open_) return io_error(EBADF);
  if (in_place() && !bytes.empty()) {
    // The room is claimed before the first byte changes, so that a full disk leaves the old
    // content whole; a file system that claims no room in advance is written as it is.
    if (::fallocate(open_->fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
      return io_error(errno);
    }
  }
  if (const int err = write_all_at(open_->fd, offset, bytes); err != 0) return io_error(err);
  open_->end = std::max<std::uint64_t>(open_->end, offset + bytes.size());
  return Written{};
}

Result<Written> AtomicFileWriter::commit() {
  if (!open_) return io_error(EBADF);
  const std::unique_ptr<Open> open = std::move(open_);
  int err = 0;
  if (open->temp.empty() && ::ftruncate(open->fd, static_cast<off_t>(open->end)) != 0) err = errno;
  if (err == 0 && ::fsync(open->fd) != 0) err = errno;
  if (::close(open->fd) != 0 && err == 0) err = errno;
  if (open->temp.empty()) return err == 0 ? Result<Written>(Written{}) : io_error(err);
  const int dir = open->folder.fd();
  if (err == 0 && ::renameat(dir, open->temp.c_str(), dir, open->name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir, open->temp.c_str(), 0);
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
