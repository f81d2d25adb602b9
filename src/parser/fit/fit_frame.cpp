/*
 * Works out from the header alone where the front file of a buffer ends, and separately compares
 * its stored CRCs with computed ones. The CRC check has no length checks of its own, so it relies
 * on a kFramed result and a view cut to size().
 */
#include "parser/fit/fit_frame.h"

#include <cstring>

#include "parser/fit/fit_byte_order.h"
#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_wire.h"

namespace km::fit {

// Widened before adding, since 14 + 4294967295 + 2 = 4294967311 would wrap in 32 bits.
std::uint64_t FileFrame::size() const { return std::uint64_t{header.header_size} + header.data_size + kCrcSize; }

FileFrame frame_file(std::string_view bytes) {
  FileFrame f;
  // The default status, kHeaderShort, stands here; past this test every fixed-offset read below is
  // in bounds.
  if (bytes.size() < kHeaderSizeNoCrc) return f;
  const auto size = static_cast<std::uint8_t>(bytes[0]);
  f.header.header_size = size;
  if (size != kHeaderSize && size != kHeaderSizeNoCrc) {
    f.status = FileFrame::Status::kBadHeaderSize;
    return f;
  }
  f.header.protocol_version = static_cast<std::uint8_t>(bytes[kHeaderProtocolOffset]);
  f.header.profile_version = load_le16(bytes.data() + kHeaderProfileOffset);
  f.header.data_size = load_le32(bytes.data() + kHeaderDataSizeOffset);
  if (std::memcmp(bytes.data() + kHeaderSignatureOffset, kFileSignature, sizeof kFileSignature) != 0) {
    f.status = FileFrame::Status::kNoSignature;
    return f;
  }
  // Bytes beyond size() are no error, as another file may follow.
  f.status = bytes.size() < f.size() ? FileFrame::Status::kTruncated : FileFrame::Status::kFramed;
  return f;
}

std::optional<CrcMismatch> check_file_crcs(std::string_view file, const FileHeader& header) {
  if (header.header_size == kHeaderSize) {
    const std::uint16_t stored = load_le16(file.data() + kHeaderCrcOffset);
    const std::uint16_t computed = fit_crc16(file.substr(0, kHeaderCrcOffset));
    if (stored != 0 && stored != computed) return CrcMismatch{true, stored, computed};
  }
  // Covers the header's own CRC bytes too.
  const std::size_t covered = file.size() - kCrcSize;
  const std::uint16_t stored = load_le16(file.data() + covered);
  const std::uint16_t computed = fit_crc16(file.substr(0, covered));
  if (stored != computed) return CrcMismatch{false, stored, computed};
  return std::nullopt;
}

}  // namespace km::fit
