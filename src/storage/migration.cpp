#include "storage/migration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "storage/atomic_file.h"

namespace km {
namespace {

constexpr unsigned kJsonFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

constexpr const char* kNothingFound = "No supported Kestrimondal settings found in the selected folder";
constexpr const char* kTooLarge = "Migration file is too large";

AppError not_regular(std::string_view file) {
  return AppError::io(std::string(file) + " must be a regular JSON file smaller than 1 MiB");
}

AppError invalid_value(std::string_view key, std::string_view file) {
  return AppError::io("Invalid " + std::string(key) + " in " + std::string(file));
}

AppError existing_invalid(std::string_view file) {
  return AppError::io("Existing " + std::string(file) + " is invalid; migration stopped");
}

bool is_plain_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kLegacyFileMaxBytes;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The bytes of a legacy file, or nothing when it does not exist. A FIFO, socket or device is
// refused before it is opened; O_NONBLOCK covers one swapped in after the lstat.
Result<std::optional<std::string>> read_legacy_bytes(const std::string& path, std::string_view file) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return AppError::io(os_error_text(errno));
  }
  if (!is_plain_file(st)) return not_regular(file);
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ELOOP) return not_regular(file);
    return AppError::io(os_error_text(errno));
  }
  if (::fstat(fd.get(), &st) != 0) return AppError::io(os_error_text(errno));
  if (!is_plain_file(st)) return not_regular(file);

  std::string bytes;
  bytes.resize(kLegacyFileMaxBytes + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io(os_error_text(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  if (filled > kLegacyFileMaxBytes) return AppError::io(kTooLarge);
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

// Whole-text parse: a NUL byte ends rapidjson's input early, so a value followed by one is no
// JSON text either.
bool parse_whole(JsonDocument& doc, const std::string& bytes) {
  rapidjson::MemoryStream in(bytes.data(), bytes.size());
  doc.ParseStream<kJsonFlags>(in);
  return !doc.HasParseError() && in.Tell() == bytes.size();
}

bool is_well_formed(const std::string& bytes) {
  rapidjson::BaseReaderHandler<JsonEncoding> ignore;
  JsonReader reader;
  rapidjson::MemoryStream in(bytes.data(), bytes.size());
  return !reader.Parse<kJsonFlags>(in, ignore).IsError() && in.Tell() == bytes.size();
}

// Several members of one name: the last one counts, as it would in a map.
const JsonValue* find_member(const JsonValue& object, std::string_view key) {
  const JsonValue* found = nullptr;
  for (const auto& m : object.GetObject()) {
    if (std::string_view(m.name.GetString(), m.name.GetStringLength()) == key) found = &m.value;
  }
  return found;
}

bool is_language(const JsonValue& v) {
  if (!v.IsString()) return false;
  const std::string_view s(v.GetString(), v.GetStringLength());
  for (const char* code : kLanguageCodes)
    if (s == code) return true;
  return false;
}

std::string compact(const JsonValue& v) {
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  v.Accept(writer);  // a text or a boolean: no nesting
  return json_text(buffer);
}

constexpr std::array<const char*, 3> kRecentMembers = {"path", "name", "lastOpened"};

}  // namespace

AppError invalid_json_error(std::string_view file) { return AppError::io("Invalid JSON in " + std::string(file)); }

bool is_valid_recent_list(const JsonValue& array) {
  for (const auto& entry : array.GetArray()) {
    if (!entry.IsObject()) return false;
    for (const char* name : kRecentMembers) {
      const JsonValue* member = find_member(entry, name);
      if (member == nullptr || !member->IsString()) return false;
    }
  }
  return true;
}

void sanitize_recent_entry(const JsonValue& entry, JsonWriter& writer) {
  writer.StartObject();
  for (const char* name : kRecentMembers) {
    writer.Key(name);
    const JsonValue* member = entry.IsObject() ? find_member(entry, name) : nullptr;
    if (member != nullptr && member->IsString()) writer.String(member->GetString(), member->GetStringLength());
    else writer.Null();
  }
  writer.EndObject();
}

Result<FoundSetting> read_legacy_setting(const std::string& folder, std::string_view file, std::string_view key) {
  auto bytes = read_legacy_bytes(join_path(folder, file), file);
  if (!bytes) return bytes.error();
  if (!*bytes) return FoundSetting{};

  JsonDocument doc;
  if (!parse_whole(doc, **bytes)) return invalid_json_error(file);
  if (!doc.IsObject()) return FoundSetting{};
  const JsonValue* member = find_member(doc, key);
  if (member == nullptr) return FoundSetting{};

  if (key == "language") {
    if (!is_language(*member)) return invalid_value(key, file);
    return FoundSetting(compact(*member));
  }
  if (key == "completed") {
    if (!member->IsBool()) return invalid_value(key, file);
    return FoundSetting(compact(*member));
  }
  if (key == "recent") {
    if (!member->IsArray() || member->Size() > kMaxRecentEntries || !is_valid_recent_list(*member))
      return invalid_value(key, file);
    JsonBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    for (const auto& entry : member->GetArray()) sanitize_recent_entry(entry, writer);
    writer.EndArray();
    return FoundSetting(json_text(buffer));
  }
  return invalid_value(key, file);
}

Result<std::array<FoundSetting, 3>> collect_legacy_settings(const std::string& folder) {
  std::array<FoundSetting, 3> found;
  for (std::size_t i = 0; i < kLegacySettings.size(); ++i) {
    auto value = read_legacy_setting(folder, kLegacySettings[i].file, kLegacySettings[i].key);
    if (!value) return value.error();
    found[i] = std::move(*value);
  }
  return found;
}

Result<bool> write_store_key(JsonStore& store, std::string_view key, std::string json_value) {
  if (store.has(key)) return false;
  store.set(key, std::move(json_value));
  // The key stays only in a store whose file holds it, also when the save finds no memory.
  auto saved = [&] {
    try {
      return store.save();
    } catch (...) {
      store.remove(key);
      throw;
    }
  }();
  if (!saved) {
    store.remove(key);
    return saved.error();
  }
  return true;
}

Result<std::uint32_t> migrate_settings(const std::string& legacy_folder, StoreFolder& destination) {
  auto found = collect_legacy_settings(legacy_folder);
  if (!found) return found.error();
  bool any = false;
  for (const auto& f : *found) any = any || f.has_value();
  if (!any) return AppError::io(kNothingFound);

  auto app_data = destination.app_data_dir();
  if (!app_data) return app_data.error();

  for (const auto& setting : kLegacySettings) {
    const std::string path = join_path(*app_data, setting.file);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return AppError::io(os_error_text(errno));
    }
    // An existing destination is the store's own file; anything but a regular file is as
    // unusable as bad JSON, and reading a FIFO would block.
    if (!S_ISREG(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) return AppError::io(os_error_text(EISDIR));
      return existing_invalid(setting.file);
    }
    auto bytes = read_whole_file(path);
    if (!bytes) return bytes.error();
    if (!is_well_formed(*bytes)) return existing_invalid(setting.file);
  }

  // Opening a store is its last check (a file of JSON that is no object fails here), so every
  // store is open before the first one is written.
  std::array<std::shared_ptr<JsonStore>, kLegacySettings.size()> stores;
  for (std::size_t i = 0; i < kLegacySettings.size(); ++i) {
    if (!(*found)[i]) continue;
    auto store = destination.open_store(kLegacySettings[i].file);
    if (!store) return store.error();
    // The import never replaces a file it could not read: only the user's own save of a setting
    // does, after being told of it.
    if (const auto& unreadable = (*store)->unreadable()) return AppError::io(*unreadable);
    stores[i] = std::move(*store);
  }
  // A store file that cannot be replaced (a link leading nowhere or into a folder the user may
  // not write, a file the user may not write) would otherwise fail only once the files before it
  // were written.
  for (std::size_t i = 0; i < kLegacySettings.size(); ++i) {
    if (!stores[i] || stores[i]->has(kLegacySettings[i].key)) continue;
    auto replaceable = check_replaceable(join_path(*app_data, kLegacySettings[i].file));
    if (!replaceable) return replaceable.error();
  }

  std::uint32_t written = 0;
  for (std::size_t i = 0; i < kLegacySettings.size(); ++i) {
    if (!stores[i]) continue;
    auto wrote = write_store_key(*stores[i], kLegacySettings[i].key, std::move(*(*found)[i]));
    if (!wrote) return wrote.error();
    if (*wrote) ++written;
  }
  return written;
}

}  // namespace km
