#pragma once

// The framing of FIT files: each file of a chain is a header (12 or 14 bytes, "." "FIT" at its
// signature offset, the size of the data after it), that data, and a closing CRC; files may
// follow one another in one buffer. Every walker of a chain frames its files here, so that the
// decoder, the reader's check of the whole chain and the record count agree on where each file
// lies. Nothing reads past the bytes it is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace km::fit {

struct FileHeader {
  std::uint8_t header_size = 0;  // 12 or 14
  std::uint8_t protocol_version = 0;
  std::uint16_t profile_version = 0;
  std::uint32_t data_size = 0;
};

// The file at the front of a buffer, in the order its parts are checked.
struct FileFrame {
  enum class Status {
    kFramed,         // the header, the data it declares and the CRC are all there
    kHeaderShort,    // fewer bytes than the shortest header
    kBadHeaderSize,  // the header's first byte is neither size
    kNoSignature,    // the header lacks ".FIT"
    kTruncated,      // the buffer ends before the data and CRC the header declares
  };
  Status status = Status::kHeaderShort;
  FileHeader header;  // read from kNoSignature on; header_size from kBadHeaderSize on

  // Header, data and CRC: where the next file of the chain starts, once framed.
  std::uint64_t size() const;
};

FileFrame frame_file(std::string_view bytes);

// A stored CRC that differs from the one computed over the bytes it covers.
struct CrcMismatch {
  bool in_header = false;  // the header's own CRC, else the file's closing one
  std::uint16_t stored = 0;
  std::uint16_t computed = 0;
};

// Checks the CRCs of the framed file `file` (exactly frame.size() bytes): the header's own,
// where it has one that is not zero, then the file's over header and data.
std::optional<CrcMismatch> check_file_crcs(std::string_view file, const FileHeader& header);

}  // namespace km::fit
