#include "parser/fit/fit_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "parser/fit/fit_byte_order.h"
#include "parser/fit/fit_crc.h"
#include "parser/fit/fit_round.h"
#include "parser/fit/fit_wire.h"
#include "prefault/memory_advice.h"

namespace km {

namespace {

constexpr std::uint64_t kMaxDataSize = 0xFFFFFFFFull;  // the header's 4-byte data size
constexpr std::size_t kMaxStringBytes = 254;           // so that the size with its 0 fits a byte
constexpr std::size_t kDefinitionHeadSize = fit::kDefinitionFieldsOffset;

// Room sized at once out of a large reservation. A file of a million records is tens of
// megabytes written once from start to end; sizing it whole would fault every page in before the
// first record, where sizing it a stretch at a time lets the pages beyond be mapped in on the side.
constexpr std::size_t kSizedStretch = std::size_t{4} << 20;
// Records are told to the sink a stretch of this size at a time, so that a file of a few
// megabytes is stored alongside its encoding too, rather than all at its end.
constexpr std::size_t kToldStretch = std::size_t{512} << 10;

std::string named(std::string_view name, std::string_view rest) {
  std::string text(name);
  text += rest;
  return text;
}

}  // namespace

AppError export_error(std::string message) { return AppError::export_error(std::move(message)); }

Result<std::uint8_t> fit_u8_value(std::uint16_t value, std::string_view name) {
  if (value >= fit::invalid::kUint8) {
    return export_error(named(name, " is outside the FIT range (0\xE2\x80\x93" "254)"));
  }
  return static_cast<std::uint8_t>(value);
}

Result<std::uint32_t> fit_scaled_u32_value(double value, double scale, double offset, std::string_view name) {
  const double r = fit::round_half_away((value + offset) * scale);
  // Written so that NaN fails too; the cast below is then always in range.
  if (!(r >= 0.0 && r < static_cast<double>(fit::invalid::kUint32))) {
    return export_error(named(name, " is outside the FIT range"));
  }
  return static_cast<std::uint32_t>(r);
}

std::optional<AppError> fit_string_error(std::string_view text) {
  if (text.size() > kMaxStringBytes || text.find('\0') != std::string_view::npos) {
    return export_error("FIT names must be at most 254 UTF-8 bytes and contain no null characters");
  }
  return std::nullopt;
}

FitEncoder::FitEncoder(StretchSink* sink) : sink_(sink) {
  if (sink_ != nullptr) buffer_ = sink_->take_storage();
  // What the storage holds already serves as room as it is, since every byte is written before it
  // counts: clearing it first would be one more pass over a file's worth of memory.
  if (buffer_.size() < kHeaderRoom) buffer_.resize(kHeaderRoom);
  std::memset(buffer_.data(), 0, kHeaderRoom);
}

FitEncoder::~FitEncoder() {
  if (sink_ != nullptr) sink_->settle();
}

void FitEncoder::reserve(std::size_t record_bytes) {
  const std::size_t want = kHeaderRoom + record_bytes + fit::kCrcSize;
  if (buffer_.size() >= want) return;
  if (buffer_.capacity() < want) prefault_.settle();
  buffer_.reserve(want);
  advise_huge_pages(buffer_.data(), buffer_.capacity());
  // Only the room asked for is mapped in: storage given by the sink may be larger.
  const std::size_t sized = std::min(want, std::max(buffer_.size(), kSizedStretch));
  if (sized < want) prefault_.request(buffer_.data() + sized, want - sized);
  buffer_.resize(sized);
  limit_ = sink_ != nullptr ? std::min(buffer_.size(), told_ + kToldStretch) : buffer_.size();
}

void FitEncoder::grow(std::size_t size) {
  // Everything before size_ is final; tell it once a stretch of it has gathered.
  if (sink_ != nullptr && size_ - told_ >= kToldStretch) {
    sink_->store(told_, std::string_view(buffer_.data() + told_, size_ - told_));
    told_ = size_;
  }
  const std::size_t need = size_ + size;
  if (need <= buffer_.size()) {
  } else if (need <= buffer_.capacity()) {
    buffer_.resize(std::min(buffer_.capacity(), std::max(need, buffer_.size() + kSizedStretch)));
  } else {
    // The told bytes, and the room being mapped in, move with the buffer.
    if (sink_ != nullptr) sink_->settle();
    prefault_.settle();
    buffer_.resize(std::max(buffer_.size() * 2, need));
  }
  limit_ = buffer_.size();
  if (sink_ != nullptr) limit_ = std::max(need, std::min(limit_, told_ + kToldStretch));
}

void write_fit_definition(FitEncoder& encoder, std::uint16_t global, std::span<const FitFieldDef> fields) {
  const bool same = encoder.has_last_definition_ && encoder.last_global_ == global &&
                    encoder.last_definition_.size() == fields.size() &&
                    (fields.empty() ||
                     std::memcmp(encoder.last_definition_.data(), fields.data(), fields.size_bytes()) == 0);
  if (same) return;
  char* out = encoder.extend(kDefinitionHeadSize + fields.size_bytes());
  out[0] = static_cast<char>(fit::kRecordHeaderDefinition);
  out[fit::kDefinitionReservedOffset] = 0;
  out[fit::kDefinitionArchitectureOffset] = static_cast<char>(fit::kArchitectureLittleEndian);
  fit::store_le(out + fit::kDefinitionGlobalOffset, global, 2);
  out[fit::kDefinitionFieldCountOffset] = static_cast<char>(fields.size());
  if (!fields.empty()) std::memcpy(out + kDefinitionHeadSize, fields.data(), fields.size_bytes());
  encoder.last_definition_.assign(fields.begin(), fields.end());
  encoder.has_last_definition_ = true;
  encoder.last_global_ = global;
}

void write_fit_message(FitEncoder& encoder, std::uint16_t global, std::span<const FitFieldDef> fields,
                       std::string_view data) {
  write_fit_definition(encoder, global, fields);
  char* out = append_fit_data(encoder, data.size());
  if (!data.empty()) std::memcpy(out, data.data(), data.size());
}

Result<std::string> finish_fit_file(FitEncoder&& encoder) {
  const std::uint64_t data_size = encoder.data_size();
  if (data_size > kMaxDataSize) return export_error("FIT file exceeds 4 GB");
  // Appending the CRC may move the buffer; nothing is left to map in anyway.
  encoder.prefault_.settle();
  std::string out = std::move(encoder.buffer_);
  out.resize(encoder.size_);
  encoder.buffer_.assign(FitEncoder::kHeaderRoom, '\0');
  encoder.size_ = FitEncoder::kHeaderRoom;
  encoder.told_ = FitEncoder::kHeaderRoom;
  encoder.limit_ = FitEncoder::kHeaderRoom;
  encoder.has_last_definition_ = false;
  encoder.last_definition_.clear();

  char* h = out.data();
  h[0] = static_cast<char>(fit::kHeaderSize);
  h[fit::kHeaderProtocolOffset] = static_cast<char>(fit::kProtocolVersion);
  fit::store_le(h + fit::kHeaderProfileOffset, fit::kProfileVersion, 2);
  fit::store_le(h + fit::kHeaderDataSizeOffset, data_size, 4);
  std::memcpy(h + fit::kHeaderSignatureOffset, fit::kFileSignature, sizeof fit::kFileSignature);
  fit::store_le(h + fit::kHeaderCrcOffset, fit::fit_crc16(std::string_view(out.data(), fit::kHeaderCrcOffset)), 2);
  const std::uint16_t crc = fit::fit_crc16(out);
  // Appending may move the told bytes.
  if (encoder.sink_ != nullptr) encoder.sink_->settle();
  fit::append_le(out, crc, 2);
  return out;
}

}  // namespace km
