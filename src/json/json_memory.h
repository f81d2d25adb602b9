#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace km {

// The memory of every JSON value, parse and text. rapidjson's own allocator hands back null when
// memory runs short, and rapidjson then writes through it; this one throws std::bad_alloc, which
// leaves the value, parse or text unfinished but every pointer in it sound, so that a shortage
// ends in the error reply of whoever asked. It takes its memory where the rest of the program
// does (operator new), so a refused allocation is refused here too.
class JsonAllocator {
 public:
  static const bool kNeedFree = true;

  void* Malloc(std::size_t size) { return size == 0 ? nullptr : ::operator new(size); }

  // rapidjson grows its stacks and buffers geometrically, so copying on growth costs a constant
  // factor of what is written.
  void* Realloc(void* original, std::size_t original_size, std::size_t new_size) {
    if (new_size == 0) {
      Free(original);
      return nullptr;
    }
    if (original != nullptr && new_size <= original_size) return original;
    void* grown = ::operator new(new_size);
    if (original != nullptr) {
      std::memcpy(grown, original, original_size);
      Free(original);
    }
    return grown;
  }

  static void Free(void* p) noexcept { ::operator delete(p); }
};

using JsonEncoding = rapidjson::UTF8<>;
using JsonDocument = rapidjson::GenericDocument<JsonEncoding, rapidjson::MemoryPoolAllocator<JsonAllocator>, JsonAllocator>;
using JsonValue = JsonDocument::ValueType;
using JsonReader = rapidjson::GenericReader<JsonEncoding, JsonEncoding, JsonAllocator>;
using JsonBuffer = rapidjson::GenericStringBuffer<JsonEncoding, JsonAllocator>;
using JsonWriter = rapidjson::Writer<JsonBuffer, JsonEncoding, JsonEncoding, JsonAllocator>;

}  // namespace km
