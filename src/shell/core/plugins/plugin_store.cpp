/*
 * Gives the page key-value stores held in files. The load and get_store commands turn a bare file
 * name into a numeric id, and the other commands name their store by that id. One StoreHandles
 * table, shared by the handlers, maps ids to open stores, and with_store does the lookup before a
 * command's own code runs. Values pass through as JSON text and are spliced into replies without
 * being parsed again. No command that changes a store calls save() itself; the page asks for that
 * separately.
 */
#include "shell/core/plugins/plugin_support.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "storage/json_store.h"

namespace km::shell::plugin {
namespace {

using Value = JsonValue;

// Resource ids of opened stores. One id per live store, so every page-side handle of a file
// shares its content with the settings migration.
class StoreHandles {
 public:
  // Stores are compared by pointer, so a second load gives the same id only when open_store hands
  // back the same object. The first store gets 1, loading it again gives 1, and a different one
  // gets 2.
  long long id_for(const std::shared_ptr<JsonStore>& store) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, s] : stores_) {
      if (s == store) return id;
    }
    long long id = next_++;
    // Entries are never removed, so an id stays valid and its store stays open for as long as the
    // table lives.
    stores_[id] = store;
    return id;
  }
  // The mutex guards the table alone, not the store that is returned; null means that the id was
  // never given out.
  std::shared_ptr<JsonStore> find(long long id) {
    std::lock_guard lock(mutex_);
    auto it = stores_.find(id);
    return it == stores_.end() ? nullptr : it->second;
  }

 private:
  std::mutex mutex_;
  std::map<long long, std::shared_ptr<JsonStore>> stores_;
  long long next_ = 1;
};

using Handles = std::shared_ptr<StoreHandles>;
using StoreFn = std::function<void(PluginCall&, JsonStore&)>;

// A handler that starts from the store of "rid".
PluginHandler with_store(const Handles& handles, StoreFn fn) {
  // The command's own code runs only once the store is found, and must then send the reply itself;
  // the two failures before it are answered here.
  return [handles, fn](PluginCall c) {
    long long rid = 0;
    if (!integer_member(args_of(c), "rid", rid)) return c.reply(bad_argument(c.key, "rid"));
    auto store = handles->find(rid);
    if (!store) return c.reply(refusal("No store is open under id " + std::to_string(rid)));
    fn(c, *store);
  };
}

// False, with the call answered, when it names no key.
bool key_of(PluginCall& c, std::string& key) {
  if (string_member(args_of(c), "key", key)) return true;
  c.reply(bad_argument(c.key, "key"));
  return false;
}

void add_opening(PluginRegistry& r, PluginEnvironment& env, const Handles& handles) {
  // The name is checked before open_store is called, so a refused name never gets that far. A
  // store that fails to open gets no id.
  auto open = [&env, handles](PluginCall c) {
    std::string path;
    if (!string_member(args_of(c), "path", path)) return c.reply(bad_argument(c.key, "path"));
    if (!is_bare_store_name(path)) return c.reply(refusal("A store is named by a bare file name: " + path));
    auto store = env.services.open_store(path);
    if (!store) return c.reply(error_reply(store.error()));
    c.reply(ok_integer(handles->id_for(*store)));
  };
  r.add("store", "load", open);
  r.add("store", "get_store", open);
}

void add_by_key(PluginRegistry& r, const Handles& handles) {
  r.add("store", "get", with_store(handles, [](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          auto v = s.get(key);
          // The flag tells a stored null from a missing key: a stored 5 gives [5,true], a stored
          // null [null,true], and an absent key [null,false].
          c.reply({true, v ? "[" + *v + ",true]" : std::string("[null,false]")});
        }));
  r.add("store", "set", with_store(handles, [](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          const Value* v = member(args_of(c), "value");
          // The store takes JSON text, so the argument is serialised first; a call without "value"
          // stores null rather than being refused.
          s.set(key, v == nullptr ? std::string("null") : ok_json(*v).json);
          c.reply(ok_null());
        }));
  r.add("store", "has", with_store(handles, [](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          c.reply(ok_bool(s.has(key)));
        }));
  r.add("store", "delete", with_store(handles, [](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          c.reply(ok_bool(s.remove(key)));
        }));
}

// Builds a list of [key, value] pairs: a=1 and b=2 give [["a",1],["b",2]], and an empty store
// gives [].
std::string entries_json(JsonStore& s) {
  std::string out = "[";
  for (const auto& k : s.keys()) {
    auto v = s.get(k);
    // The keys and the values are read in separate calls, so a key that has no value by now is
    // left out.
    if (!v) continue;
    // Testing the text written so far, not the loop position, keeps the commas right when earlier
    // keys were skipped: only the opening bracket means no element yet.
    if (out.size() > 1) out += ',';
    out += '[';
    out += ok_string(k).json;
    out += ',';
    // The value is JSON already; passing it through ok_string, as the key needs, would turn it
    // into a quoted text.
    out += *v;
    out += ']';
  }
  return out + "]";
}

std::string values_json(JsonStore& s) {
  std::string out = "[";
  for (const auto& k : s.keys()) {
    auto v = s.get(k);
    if (!v) continue;
    if (out.size() > 1) out += ',';
    out += *v;
  }
  return out + "]";
}

// Null for a store whose file was read (or did not exist); for one whose file could not be, where
// that file is and why, so the page can say which file it is and that the next save keeps it.
void add_health(PluginRegistry& r, const Handles& handles) {
  r.add("store", "unreadable", with_store(handles, [](PluginCall& c, JsonStore& s) {
          const auto& reason = s.unreadable();
          if (!reason) return c.reply(ok_null());
          c.reply({true, "{\"path\":" + ok_string(s.path()).json + ",\"reason\":" + ok_string(*reason).json + "}"});
        }));
}

void add_listings(PluginRegistry& r, const Handles& handles) {
  r.add("store", "keys",
        with_store(handles, [](PluginCall& c, JsonStore& s) { c.reply(ok_strings(s.keys())); }));
  r.add("store", "length", with_store(handles, [](PluginCall& c, JsonStore& s) {
          c.reply(ok_integer(static_cast<long long>(s.keys().size())));
        }));
  r.add("store", "entries",
        with_store(handles, [](PluginCall& c, JsonStore& s) { c.reply({true, entries_json(s)}); }));
  r.add("store", "values",
        with_store(handles, [](PluginCall& c, JsonStore& s) { c.reply({true, values_json(s)}); }));
}

void add_whole_store(PluginRegistry& r, const Handles& handles) {
  // Removes the keys one by one and leaves the file to a later save. The same handler serves
  // reset, which therefore empties the store and puts no default values back.
  auto clear = [](PluginCall& c, JsonStore& s) {
    for (const auto& k : s.keys()) s.remove(k);
    c.reply(ok_null());
  };
  r.add("store", "clear", with_store(handles, clear));
  r.add("store", "reset", with_store(handles, clear));
  r.add("store", "save", with_store(handles, [](PluginCall& c, JsonStore& s) {
          // A failed write is reported to the page as an error reply.
          auto saved = s.save();
          c.reply(saved ? ok_null() : error_reply(saved.error()));
        }));
}

}  // namespace

void add_store(PluginRegistry& r, PluginEnvironment& env) {
  // Each handler holds a copy of this pointer, so the table lives as long as the last of them.
  auto handles = std::make_shared<StoreHandles>();
  add_opening(r, env, handles);
  add_by_key(r, handles);
  add_listings(r, handles);
  add_whole_store(r, handles);
  add_health(r, handles);
}

}  // namespace km::shell::plugin
