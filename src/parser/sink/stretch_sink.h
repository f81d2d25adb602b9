#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace km {

// Told of stretches of a file being built as they become final, so that they can be stored before
// the rest is and the disk works alongside the building. Stretches come in file order and without
// gaps; the file as finally built holds the told bytes unchanged, and adds whatever was never told
// (at least its head and its end). When building fails, what was told makes no file.
class StretchSink {
 public:
  virtual ~StretchSink() = default;

  // `bytes` belong at `offset` of the file. They stay valid and unchanged until the builder next
  // calls settle(), so a sink may store them after the call returns.
  virtual void store(std::uint64_t offset, std::string_view bytes) = 0;

  // Returns once everything told so far is stored. The builder calls it before the told bytes
  // move, change or are freed, and before it returns or fails. Nothing to wait for by default.
  virtual void settle() {}

  // Storage that the builder may build the file in instead of allocating its own, asked for once
  // before the first stretch: its capacity counts, its contents do not. Storage already mapped in
  // spares the first touch of as many fresh pages. None by default.
  virtual std::string take_storage() { return {}; }
};

}  // namespace km
