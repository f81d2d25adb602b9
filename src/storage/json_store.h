#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.h"
#include "storage/atomic_file.h"

namespace km {

// One JSON key-value store file: a JSON object whose members are the settings. The content lives
// in memory; save() writes all of it to the file atomically (temporary beside it, then rename),
// creating the folder when it is missing. Values are held as compact JSON texts, in the order in
// which their keys were first set. Every member is safe to call from several threads at once.
class JsonStore {
 public:
  // An empty store for `path`; nothing is read.
  explicit JsonStore(std::string path);

  // The store of `path`, loaded from the file when it exists, empty when it does not. An IoError
  // when the file cannot be read, or holds anything but one JSON object.
  static Result<std::shared_ptr<JsonStore>> load(const std::string& path);

  const std::string& path() const { return path_; }

  bool has(std::string_view key) const;
  // The compact JSON text of the value under `key`; empty when the store has no such key.
  std::optional<std::string> get(std::string_view key) const;
  // Sets `key` to `json_value`, which must be the text of one well-formed JSON value; a new key
  // goes last, an existing one keeps its place.
  void set(std::string_view key, std::string json_value);
  // True when the key was there.
  bool remove(std::string_view key);
  std::vector<std::string> keys() const;
  // The whole content as one compact JSON object, in key order.
  std::string to_json() const;

  // Writes the content to the file; an IoError with the system's text when that fails, in which
  // case the file on disk is as it was. The first save of a store whose file could not be read
  // moves that file beside the new one, to a free name of set_aside_name()'s form, and fails,
  // leaving the file where it was, when it cannot move it or write the new one.
  Result<Written> save() const;

  // A store for `path`, whose existing file could not be read for `reason`: empty, so that the
  // settings of the file can be set again, and replacing the file only as save() says.
  static std::shared_ptr<JsonStore> over_unreadable(std::string path, std::string reason);
  // Why the file could not be read, for a store made over_unreadable; empty otherwise.
  const std::optional<std::string>& unreadable() const { return unreadable_; }
  // The name under which the first save kept the unreadable file, once one has.
  std::optional<std::string> set_aside() const;

  // The names an unreadable `path` is kept under, in the order they are tried: `path`
  // ".damaged", then ".damaged-2" and on.
  static std::string set_aside_name(const std::string& path, int attempt);

 private:
  std::string path_;
  std::optional<std::string> unreadable_;
  mutable std::optional<std::string> set_aside_;  // under save_mutex_
  mutable std::mutex mutex_;
  // Held from the snapshot to the rename, so that of two saves the later snapshot lands last.
  mutable std::mutex save_mutex_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The application data folder with its live store files: where the settings of the front end
// live and where the settings migration writes. Every member may be called from any thread at
// the same time as any other.
class StoreFolder {
 public:
  virtual ~StoreFolder() = default;

  // The folder in which the store files ("settings.json", "onboarding.json",
  // "recent-files.json") live; or an IoError with the shell's text.
  virtual Result<std::string> app_data_dir() = 0;

  // The live store of `file_name` (a bare name such as "settings.json") in the folder: loaded
  // from its file the first time it is asked for, empty when the file does not exist, and the
  // same object for every later call, so that every user of the file shares one in-memory
  // content. An IoError with the store's text when it cannot be loaded. StoreRegistry
  // implements this for a folder.
  virtual Result<std::shared_ptr<JsonStore>> open_store(const std::string& file_name) = 0;
};

// One live store per file, for everyone who opens store files in one folder: the settings
// migration and the shell's store plug-in get the same object for the same file name, so a store
// that is open elsewhere never writes back over keys that another user of the file set.
class StoreRegistry {
 public:
  explicit StoreRegistry(std::string folder);

  const std::string& folder() const { return folder_; }

  // The live store of `file_name` (a bare name) in the folder, loaded on first use. A regular
  // file that cannot be read as a store opens as JsonStore::over_unreadable, so its settings can
  // be saved again while the file is kept; anything else that cannot be loaded (a folder, a
  // device) is an error that is not remembered, so a later call tries again.
  Result<std::shared_ptr<JsonStore>> open(const std::string& file_name);

 private:
  std::string folder_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<JsonStore>, std::less<>> stores_;
};

// `folder` + "/" + `name`, without doubling a trailing separator.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace km
