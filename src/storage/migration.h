#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_memory.h"

#include "error/result.h"
#include "json/json_writer.h"
#include "storage/json_store.h"

namespace km {

// The settings taken over from an earlier installation: one key of each store file. Every walk
// over the settings goes in this order.
struct LegacySetting {
  const char* file;
  const char* key;
};
inline constexpr std::array<LegacySetting, 3> kLegacySettings = {{
    {"settings.json", "language"},
    {"onboarding.json", "completed"},
    {"recent-files.json", "recent"},
}};

// A legacy file of exactly this size is read; one byte more is refused.
inline constexpr std::size_t kLegacyFileMaxBytes = 1048576;
inline constexpr std::size_t kMaxRecentEntries = 10;
inline constexpr std::array<const char*, 4> kLanguageCodes = {"en", "es", "de", "fr"};

// What was found for one setting: the compact JSON text of the value to write, or nothing.
using FoundSetting = std::optional<std::string>;

// Reads `file` directly in `folder` and takes `key` from it. Only a regular file is read; it is
// opened without following links and without blocking, and its type and size are checked again
// on the open descriptor. Absent when the file does not exist, is not a JSON object, or lacks the
// key. Every failure is an IoError (texts in the .cpp, one per cause).
Result<FoundSetting> read_legacy_setting(const std::string& folder, std::string_view file, std::string_view key);

// The three settings in table order, or the first failure (later files are then not read).
Result<std::array<FoundSetting, 3>> collect_legacy_settings(const std::string& folder);

// True when every element is an object whose "path", "name" and "lastOpened" are all texts; true
// for an empty array. `array` must be an array.
bool is_valid_recent_list(const JsonValue& array);

// Writes a new object of exactly "path", "name" and "lastOpened", copied from `entry`; a member
// that `entry` lacks (or that is no text) is written as null.
void sanitize_recent_entry(const JsonValue& entry, JsonWriter& writer);

// IoError "Invalid JSON in <file>"; the parser's own text is not kept.
AppError invalid_json_error(std::string_view file);

// Sets `key` and saves, unless the store already has the key (false; nothing changes). When the
// save fails, the key is removed from the store again and the save's IoError is returned.
Result<bool> write_store_key(JsonStore& store, std::string_view key, std::string json_value);

// Takes over the settings of an earlier installation from `legacy_folder`: writes every found
// setting whose key the destination store lacks, and gives the number of keys written (0 to 3).
// Every failure is an IoError. Nothing is written before every legacy file and every destination
// file has passed its checks; values saved before a later failure stay.
Result<std::uint32_t> migrate_settings(const std::string& legacy_folder, StoreFolder& destination);

}  // namespace km
