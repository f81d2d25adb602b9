#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "error/result.h"

namespace km {

// A regular file (links followed) opened for reading, as long as it was when opened: bytes
// appended meanwhile are not read. Anything else (a FIFO, device or socket: "<path> is not a
// regular file"; a folder: the system's EISDIR text) is refused without blocking. Otherwise an
// IoError with the system's text: "<message> (os error <errno>)". A path holding a NUL byte
// names no file: an IoError without an error number, before anything is opened (the same for the
// writers below).
class ReadableFile {
 public:
  static Result<ReadableFile> open(const std::string& path);

  ReadableFile(ReadableFile&&) noexcept;
  ReadableFile& operator=(ReadableFile&&) noexcept;
  ~ReadableFile();

  // The whole content; the file is spent either way. `storage` is where the bytes go: its
  // capacity is used when it is large enough, and its contents are disregarded.
  Result<std::string> read_all(std::string storage = {});

 private:
  ReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;  // -1 once read or moved from
  std::uint64_t size_ = 0;
};

// ReadableFile::open, then read_all.
Result<std::string> read_whole_file(const std::string& path, std::string storage = {});

struct Written {};

// A file being written as a temporary beside `path`, which replaces `path` only when committed,
// so an existing file is replaced only by complete new content. Until then, and when anything
// fails, the old file is untouched; a writer dropped without a successful commit removes its
// temporary. The folder is looked up once, when opened: the temporary, the rename and the
// clean-up all happen in it, whatever its path names meanwhile. A temporary's name fits where
// any legal name fits. A `path` that is a link to a file replaces the file it names (the link
// stays), and a replaced file keeps its mode, owner and group.
// An existing file is written in place instead where a temporary could not stand for it: in a
// folder the user may not write, with more than one link, or of an owner or group the user
// cannot give a new file. Then write_at changes the file at once (claiming the room for its
// bytes first, where the file system can, so that a full disk changes nothing), and the commit
// cuts it to the new content's end: a caller that must not leave a half-written file gives
// write_at the complete content (see in_place).
// Only a regular file is replaced: a device, FIFO, socket or folder at the path or at the end of
// its links, and a link that leads nowhere or in a loop, are an IoError and stay as they are; so
// is a file the user may not write (the system's EACCES text, as an open for writing would give).
// Errors are IoErrors with the system's text where there is one. One thread at a time.
class AtomicFileWriter {
 public:
  static Result<AtomicFileWriter> open(const std::string& path);

  AtomicFileWriter(AtomicFileWriter&&) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) noexcept;
  ~AtomicFileWriter();

  // Whether the file is written in place (see above).
  bool in_place() const;
  // Stores `bytes` at `offset` of the new content, and starts writing them back to the disk, so
  // that the commit waits only for what came last.
  Result<Written> write_at(std::uint64_t offset, std::string_view bytes);
  // Flushes the new content and renames it over the path (or, in place, cuts the file to its
  // end); the writer is spent either way.
  Result<Written> commit();

 private:
  struct Open;
  explicit AtomicFileWriter(std::unique_ptr<Open> open);
  std::unique_ptr<Open> open_;  // empty once committed or moved from
};

// The refusals an AtomicFileWriter of `path` would meet before anything is written, as the same
// IoErrors: the path's links and file type, the existing file's permission, and for a new file
// the permission of the folder it would be created in (one that does not exist yet passes: a writer
// that creates folders, as JsonStore::save does, meets its own refusal there before writing any
// file). Writes nothing. A pass is no promise: the disk may still fill, or another change the
// files meanwhile.
Result<Written> check_replaceable(const std::string& path);

// `bytes` as the whole new content of `path`, through an AtomicFileWriter.
Result<Written> write_file_atomically(const std::string& path, std::string_view bytes);

// "<strerror(err)> (os error <err>)".
std::string os_error_text(int err);

}  // namespace km
