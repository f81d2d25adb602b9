#pragma once

// Byte-level FIT writing: field values into encoded fields, messages into definition and data
// records (always local message type 0, little-endian, no developer fields), and the records
// into a complete file with its 14-byte header and CRCs. Every failure is an ExportError and
// leaves no partial output behind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "error/result.h"
#include "parser/fit/fit_wire.h"
#include "parser/sink/stretch_sink.h"
#include "prefault/background_prefault.h"

namespace km {

// One field's definition triple: field definition number, size in bytes, base type.
struct FitFieldDef {
  std::uint8_t number = 0;
  std::uint8_t size = 0;
  std::uint8_t base_type = 0;

  friend bool operator==(const FitFieldDef&, const FitFieldDef&) = default;
};
// Laid out as the triple on the wire, so a list of them is written and compared as bytes.
static_assert(sizeof(FitFieldDef) == 3 && std::is_trivially_copyable_v<FitFieldDef>);

// The ExportError carrying `message`.
AppError export_error(std::string message);

// The checks of a field's value, for callers that lay out their own bytes; `name` is the value's
// name as the message shows it.
// 0..254; above: "<name> is outside the FIT range (0–254)".
Result<std::uint8_t> fit_u8_value(std::uint16_t value, std::string_view name);
// round((value + offset) × scale), halves away from zero, as uint32. A result that is not finite,
// negative, or 4294967295 or more (the invalid value) fails with "<name> is outside the FIT range".
Result<std::uint32_t> fit_scaled_u32_value(double value, double scale, double offset, std::string_view name);
// Empty when `text` can be a FIT string field: at most 254 bytes and no byte 0.
std::optional<AppError> fit_string_error(std::string_view text);

// The state of one file being written; create one per file and pass it by reference, since it
// holds the whole file built so far.
class FitEncoder {
 public:
  // `sink`, when not null, is told the records as they become final, a stretch at a time from
  // the end of the header on, and only for a large file; it must outlive the encoder.
  explicit FitEncoder(StretchSink* sink = nullptr);
  // Waits for the sink to settle what it was told, so that no told byte is freed under it.
  ~FitEncoder();
  FitEncoder(const FitEncoder&) = delete;
  FitEncoder& operator=(const FitEncoder&) = delete;

  // Capacity for about `record_bytes` of records, so that a large file grows its buffer once.
  void reserve(std::size_t record_bytes);
  // Bytes of definition and data records written so far.
  std::size_t data_size() const { return size_ - kHeaderRoom; }

 private:
  // The header is filled in by finish_fit_file; keeping room for it up front spares a copy of
  // every record byte at the end.
  static constexpr std::size_t kHeaderRoom = fit::kHeaderSize;

  // `size` more bytes at the end, uninitialised for the caller to fill; valid until the next call
  // that writes to this encoder.
  char* extend(std::size_t size) {
    if (limit_ - size_ < size) grow(size);
    char* out = buffer_.data() + size_;
    size_ += size;
    return out;
  }
  void grow(std::size_t size);

  // The bytes in use are buffer_[0, size_); the rest is room already allocated, so a record is
  // stored with one capacity check rather than one per byte appended. A large reservation is
  // sized a stretch at a time while the storage beyond is mapped in on the side.
  std::string buffer_;
  BackgroundPrefault prefault_;
  StretchSink* sink_ = nullptr;
  std::size_t told_ = kHeaderRoom;  // buffer_[kHeaderRoom, told_) has gone to sink_
  std::size_t size_ = kHeaderRoom;
  // Where extend() next takes the slow path: the end of the room sized, or, with a sink, the end
  // of the stretch to be told next, whichever comes first.
  std::size_t limit_ = kHeaderRoom;
  bool has_last_definition_ = false;
  std::uint16_t last_global_ = 0;
  std::vector<FitFieldDef> last_definition_;

  friend void write_fit_definition(FitEncoder& encoder, std::uint16_t global, std::span<const FitFieldDef> fields);
  friend char* append_fit_data(FitEncoder& encoder, std::size_t size);
  friend Result<std::string> finish_fit_file(FitEncoder&& encoder);
};

// Appends a definition record when the layout (global number and its field triples in order)
// differs from the last definition written; never fails.
void write_fit_definition(FitEncoder& encoder, std::uint16_t global, std::span<const FitFieldDef> fields);

// Appends a data record header and returns where its `size` field bytes go, for the caller to
// fill completely in the order of the last definition written (of which `size` is the sum of the
// sizes). The pointer is valid until the next call that writes to the encoder.
inline char* append_fit_data(FitEncoder& encoder, std::size_t size) {
  char* out = encoder.extend(1 + size);
  out[0] = static_cast<char>(fit::kRecordHeaderData);
  return out + 1;
}

// Appends a definition record when the message's layout (global number and its field triples in
// order) differs from the last definition written, then the data record of `data`: its fields'
// bytes in the order of the triples, exactly the sum of their sizes. Never fails.
void write_fit_message(FitEncoder& encoder, std::uint16_t global, std::span<const FitFieldDef> fields,
                       std::string_view data);

// The complete file: header, records, file CRC. ExportError "FIT file exceeds 4 GB" when the
// records take 2^32 bytes or more. Consumes the encoder.
Result<std::string> finish_fit_file(FitEncoder&& encoder);

}  // namespace km
