/*
 * Keeps a JSON object file in memory as an ordered list of keys and compact value texts, and
 * writes it back whole. Loading runs rapidjson's reader over a handler that cuts the root object
 * into member texts; lookups and edits then work on that list under one mutex. Saving takes a
 * second mutex first and the list's mutex only for the snapshot, so edits do not wait for the
 * disk. A store whose file could not be loaded carries the reason, and its first successful save
 * leaves that file under another name. The registry shares one store per file name.
 */
#include "storage/json_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "json/json_writer.h"

namespace km {
namespace {

// Splits one JSON object into its members' compact texts in a single pass of the iterative
// reader, so a deeply nested value costs neither recursion nor a document tree.
class MemberSplitter : public rapidjson::BaseReaderHandler<JsonEncoding, MemberSplitter> {
 public:
  std::vector<std::pair<std::string, std::string>> entries;
  // Turns false when the root is a scalar or an array. The handler then returns false as well,
  // which the reader reports as a parse error, so load tests this flag before the error to give
  // the right message.
  bool root_is_object = true;

  bool Null() { return scalar([](JsonWriter& w) { return w.Null(); }); }
  bool Bool(bool b) { return scalar([b](JsonWriter& w) { return w.Bool(b); }); }
  bool Int(int i) { return scalar([i](JsonWriter& w) { return w.Int(i); }); }
  bool Uint(unsigned u) { return scalar([u](JsonWriter& w) { return w.Uint(u); }); }
  bool Int64(std::int64_t i) { return scalar([i](JsonWriter& w) { return w.Int64(i); }); }
  bool Uint64(std::uint64_t u) { return scalar([u](JsonWriter& w) { return w.Uint64(u); }); }
  bool Double(double d) { return scalar([d](JsonWriter& w) { return w.Double(d); }); }
  // rapidjson calls this only under kParseNumbersAsStringsFlag, which load does not pass: numbers
  // arrive parsed and are written anew, so their spelling in the file may change.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
    return scalar([&](JsonWriter& w) { return w.RawNumber(s, n, copy); });
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) {
    return scalar([&](JsonWriter& w) { return w.String(s, n, copy); });
  }
  // The root's own braces are never written, only counted. For {"a":[1,{"b":2}]} the root takes
  // the depth to 1, the array starts a value and takes it to 2, the inner object to 3; back at 1
  // the text [1,{"b":2}] is stored under a.
  bool StartObject() {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    if (depth_++ == 1) begin_value();
    return writer_.StartObject();
  }
  // At depth 1 the key names a member and is held until its value is complete; deeper keys are
  // part of the value's text.
  bool Key(const char* s, rapidjson::SizeType n, bool copy) {
    if (depth_ == 1) {
      key_.assign(s, n);
      return true;
    }
    return writer_.Key(s, n, copy);
  }
  // The depth drops before the writer is called because the root's end, 1 to 0, has no matching
  // StartObject in the writer.
  bool EndObject(rapidjson::SizeType count) {
    if (--depth_ == 0) return true;
    const bool ok = writer_.EndObject(count);
    if (depth_ == 1) end_value();
    return ok;
  }
  bool StartArray() {
    if (depth_ == 0) return root_is_object = false;
    if (depth_++ == 1) begin_value();
    return writer_.StartArray();
  }
  bool EndArray(rapidjson::SizeType count) {
    const bool ok = writer_.EndArray(count);
    if (--depth_ == 1) end_value();
    return ok;
  }

 private:
  template <typename F>
  bool scalar(F&& write) {
    if (depth_ == 0) return root_is_object = false;
    if (depth_ == 1) begin_value();
    const bool ok = write(writer_);
    if (depth_ == 1) end_value();
    return ok;
  }
  // Resetting the writer along with the buffer lets it accept a new root value; one writer serves
  // the members in turn.
  void begin_value() {
    buffer_.Clear();
    writer_.Reset(buffer_);
  }
  // Stores the finished text under key_. {"a":1,"b":2,"a":3} yields a with 3, then b with 2.
  void end_value() {
    std::string text = json_text(buffer_);
    for (auto& [k, v] : entries) {
      if (k == key_) {  // a repeated key keeps its first place and its last value
        v = std::move(text);
        return;
      }
    }
    entries.emplace_back(key_, std::move(text));
  }

  // Open containers, the root included: 0 before and after the root, 1 directly among its members,
  // more inside a value.
  int depth_ = 0;
  std::string key_;
  JsonBuffer buffer_;
  JsonWriter writer_{buffer_};
};

std::string file_name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p; errors other than "exists" are reported by the save that follows.
void make_folders(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // Without a slash the file goes into the working folder, and with only a leading one into the
  // root: neither needs creating.
  if (slash == std::string::npos || slash == 0) return;
  std::string folder = path.substr(0, slash);
  // Starts at 1 so that a leading slash does not give an empty part. For /a/b/s.json the folders
  // made are /a, then /a/b.
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      const std::string part = folder.substr(0, i);
      ::mkdir(part.c_str(), 0755);
    }
  }
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder adds no separator, so the result stays a relative name instead of starting at
  // the root.
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

JsonStore::JsonStore(std::string path) : path_(std::move(path)) {}

Result<std::shared_ptr<JsonStore>> JsonStore::load(const std::string& path) {
  auto store = std::make_shared<JsonStore>(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return store;
    return AppError::io(os_error_text(errno));
  }
  auto bytes = read_whole_file(path);
  if (!bytes) return bytes.error();
  MemberSplitter splitter;
  JsonReader reader;
  rapidjson::MemoryStream in(bytes->data(), bytes->size());
  const auto parsed = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(in, splitter);
  if (!splitter.root_is_object) return AppError::io("Store file " + file_name_of(path) + " is not a JSON object");
  if (parsed.IsError() || in.Tell() != bytes->size()) {
    // A NUL byte inside the text also stops the reader early, hence the length test.
    return AppError::io("Store file " + file_name_of(path) + " is not valid JSON");
  }
  // No lock is needed: the store has not been handed to another thread yet.
  store->entries_ = std::move(splitter.entries);
  return store;
}

bool JsonStore::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.first == key) return true;
  return false;
}

std::optional<std::string> JsonStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e.first == key) return e.second;
  return std::nullopt;
}

// The text is not checked here, and to_json copies it unparsed, so a malformed value would spoil
// the whole saved file.
void JsonStore::set(std::string_view key, std::string json_value) {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(json_value);
      return;
    }
  }
  entries_.emplace_back(std::string(key), std::move(json_value));
}

bool JsonStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> JsonStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

// Takes mutex_ itself, which is not recursive, so it must not be called with that lock held.
std::string JsonStore::to_json() const {
  std::lock_guard lock(mutex_);
  JsonBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  for (const auto& [key, value] : entries_) {
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.RawValue(value.data(), value.size(), rapidjson::kObjectType);
  }
  writer.EndObject();
  return json_text(buffer);
}

// The reason is set before the store is shared and not changed afterwards, which is why
// unreadable() can read it without a lock.
std::shared_ptr<JsonStore> JsonStore::over_unreadable(std::string path, std::string reason) {
  auto store = std::make_shared<JsonStore>(std::move(path));
  store->unreadable_ = std::move(reason);
  return store;
}

// Waits for a running save, since save holds this mutex throughout.
std::optional<std::string> JsonStore::set_aside() const {
  std::lock_guard saving(save_mutex_);
  return set_aside_;
}

std::string JsonStore::set_aside_name(const std::string& path, int attempt) {
  return attempt <= 1 ? path + ".damaged" : path + ".damaged-" + std::to_string(attempt);
}

namespace {

constexpr int kSetAsideAttempts = 100;

// Moves the unreadable file to the first free name beside it, never over another file; the
// name, or an empty one when the file has gone meanwhile. (A second link would not do: a file
// of more than one link is written in place, which would change the kept one too.)
Result<std::string> move_beside(const std::string& path) {
  for (int attempt = 1; attempt <= kSetAsideAttempts; ++attempt) {
    const std::string name = JsonStore::set_aside_name(path, attempt);
    // RENAME_NOREPLACE tests for the name and renames in one step, so a file created there
    // meanwhile is not overwritten; EEXIST moves on to the next name.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
    if (errno == ENOENT) return std::string();
    if (errno != EEXIST) return AppError::io(os_error_text(errno));
  }
  return AppError::io(os_error_text(EEXIST));
}

}  // namespace

// Lock order is save_mutex_, then mutex_ inside to_json; taking them the other way round elsewhere
// could deadlock.
Result<Written> JsonStore::save() const {
  std::lock_guard saving(save_mutex_);
  const std::string content = to_json();
  make_folders(path_);
  // The direct path is for a store that loaded normally, or whose unreadable file has already been
  // dealt with by an earlier save.
  if (!unreadable_ || set_aside_) return write_file_atomically(path_, content);
  auto kept = move_beside(path_);
  if (!kept) return kept.error();
  auto written = write_file_atomically(path_, content);
  if (!written) {
    // Nothing stands at the path now: the unreadable file goes back to it.
    if (!kept->empty()) ::rename(kept->c_str(), path_.c_str());
    return written;
  }
  // Set only after the write succeeded, so a failed save tries the move again next time. An empty
  // name, from a file that had gone, also counts as done.
  set_aside_ = std::move(*kept);
  return written;
}

StoreRegistry::StoreRegistry(std::string folder) : folder_(std::move(folder)) {}

Result<std::shared_ptr<JsonStore>> StoreRegistry::open(const std::string& file_name) {
  // Held through the load, so two first callers for one name cannot end up with separate stores.
  std::lock_guard lock(mutex_);
  if (auto it = stores_.find(file_name); it != stores_.end()) return it->second;
  const std::string path = join_path(folder_, file_name);
  auto loaded = JsonStore::load(path);
  if (!loaded) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return loaded.error();
    loaded = JsonStore::over_unreadable(path, loaded.error().message());
  }
  stores_.emplace(file_name, *loaded);
  return *loaded;
}

}  // namespace km
