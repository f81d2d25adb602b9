#include "shell/core/plugins.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include <rapidjson/document.h>

#include "config/app_config.h"
#include "json/json_writer.h"
#include "shell/core/bridge_script.h"
#include "shell/core/updater.h"
#include "storage/json_store.h"

namespace km::shell {
namespace {

using rapidjson::Value;

const Value& args_of(const PluginCall& call) { return *call.args; }

CommandReply ok_bool(bool b) { return {true, b ? "true" : "false"}; }

CommandReply ok_strings(const std::vector<std::string>& texts) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartArray();
  for (const auto& t : texts) write_string(w, t);
  w.EndArray();
  return {true, json_text(buffer)};
}

CommandReply ok_integer(long long n) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.Int64(n);
  return {true, json_text(buffer)};
}

bool integer_member(const Value& args, const char* name, long long& out) {
  const Value* v = member(args, name);
  if (v == nullptr || !v->IsInt64()) return false;
  out = v->GetInt64();
  return true;
}

bool bool_member(const Value& args, const char* name, bool fallback) {
  const Value* v = member(args, name);
  return v != nullptr && v->IsBool() ? v->GetBool() : fallback;
}

std::string optional_string(const Value& args, const char* name) {
  std::string s;
  string_member(args, name, s);
  return s;
}

// ---- app

void add_app(PluginRegistry& r) {
  r.add("app", "name", [](PluginCall c) { c.reply(ok_string(config::kProductName)); });
  r.add("app", "version", [](PluginCall c) { c.reply(ok_string(config::kVersion)); });
  r.add("app", "identifier", [](PluginCall c) { c.reply(ok_string(config::kIdentifier)); });
  r.add("app", "bundle_type", [](PluginCall c) { c.reply(ok_string(config::kInstallerKind)); });
  r.add("app", "shell_version", [](PluginCall c) { c.reply(ok_string(config::kVersion)); });
}

// ---- event

void add_event(PluginRegistry& r, PluginEnvironment& env) {
  r.add("event", "listen", [&env](PluginCall c) {
    std::string event;
    long long id = 0;
    if (!string_member(args_of(c), "event", event)) return c.reply(bad_argument(c.key, "event"));
    if (!integer_member(args_of(c), "handler", id)) return c.reply(bad_argument(c.key, "handler"));
    env.events.listen(event, id);
    c.reply(ok_integer(id));
  });
  r.add("event", "unlisten", [&env](PluginCall c) {
    std::string event;
    long long id = 0;
    if (!string_member(args_of(c), "event", event)) return c.reply(bad_argument(c.key, "event"));
    if (!integer_member(args_of(c), "eventId", id)) return c.reply(bad_argument(c.key, "eventId"));
    env.events.unlisten(event, id);
    c.reply(ok_null());
  });
  auto emit = [&env](PluginCall c) {
    std::string event;
    if (!string_member(args_of(c), "event", event)) return c.reply(bad_argument(c.key, "event"));
    const Value* payload = member(args_of(c), "payload");
    std::string json = "null";
    if (payload != nullptr) json = ok_json(*payload).json;
    emit_event(env, event, json);
    c.reply(ok_null());
  };
  r.add("event", "emit", emit);
  r.add("event", "emit_to", emit);
}

// ---- path

void add_path(PluginRegistry& r, PluginEnvironment& env) {
  r.add("path", "resolve_directory", [&env](PluginCall c) {
    std::string name;
    BaseDirectory dir{};
    if (!string_member(args_of(c), "directory", name) || !parse_base_directory(name, dir)) {
      return c.reply(bad_argument(c.key, "directory"));
    }
    auto base = resolve_base_directory(dir, env.platform.folder_inputs());
    if (!base) return c.reply(error_reply(base.error()));
    auto full = join_below(*base, optional_string(args_of(c), "path"));
    if (!full) return c.reply(error_reply(full.error()));
    c.reply(ok_string(*full));
  });
  r.add("path", "join", [](PluginCall c) {
    const Value* paths = member(args_of(c), "paths");
    if (paths == nullptr || !paths->IsArray()) return c.reply(bad_argument(c.key, "paths"));
    std::string out;
    for (const auto& p : paths->GetArray()) {
      if (!p.IsString()) return c.reply(bad_argument(c.key, "paths"));
      std::string_view part(p.GetString(), p.GetStringLength());
      if (part.empty()) continue;
      if (part.front() == '/') out.clear();
      else if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    c.reply(ok_string(out.empty() ? "." : out));
  });
  r.add("path", "dirname", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return c.reply(ok_string("."));
    c.reply(ok_string(slash == 0 ? "/" : p.substr(0, slash)));
  });
  r.add("path", "basename", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    c.reply(ok_string(slash == std::string::npos ? p : p.substr(slash + 1)));
  });
  r.add("path", "extname", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    auto slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    auto dot = name.rfind('.');
    c.reply(ok_string(dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1)));
  });
  r.add("path", "is_absolute", [](PluginCall c) {
    std::string p;
    if (!string_member(args_of(c), "path", p)) return c.reply(bad_argument(c.key, "path"));
    c.reply(ok_bool(!p.empty() && p.front() == '/'));
  });
}

// ---- opener

void add_opener(PluginRegistry& r, PluginEnvironment& env) {
  r.add("opener", "open_url", [&env](PluginCall c) {
    std::string url;
    if (!string_member(args_of(c), "url", url)) return c.reply(bad_argument(c.key, "url"));
    if (!opener_scope_allows(env.permissions, url)) {
      return c.reply(refusal("Not allowed to open url " + url));
    }
    std::string error = env.platform.open_uri(url);
    c.reply(error.empty() ? ok_null() : refusal(error));
  });
  r.add("opener", "reveal_item_in_dir", [&env](PluginCall c) {
    std::string path;
    if (!string_member(args_of(c), "path", path)) {
      const Value* paths = member(args_of(c), "paths");
      if (paths == nullptr || !paths->IsArray() || paths->Empty() || !(*paths)[0].IsString()) {
        return c.reply(bad_argument(c.key, "path"));
      }
      path.assign((*paths)[0].GetString(), (*paths)[0].GetStringLength());
    }
    if (path.empty() || path.front() != '/') return c.reply(refusal("The path must be absolute: " + path));
    ReplyFn reply = std::move(c.reply);
    env.platform.reveal_item(path, [reply](std::string error) {
      reply(error.empty() ? ok_null() : refusal(error));
    });
  });
  // Provided but never granted: the permission table refuses it before it runs.
  r.add("opener", "open_path", [](PluginCall c) { c.reply(refusal("open_path is not available")); });
}

// ---- dialog

std::vector<DialogFilter> read_filters(const Value& args) {
  std::vector<DialogFilter> filters;
  const Value* list = member(args, "filters");
  if (list == nullptr || !list->IsArray()) return filters;
  for (const auto& f : list->GetArray()) {
    DialogFilter filter;
    string_member(f, "name", filter.name);
    if (const Value* ext = member(f, "extensions"); ext != nullptr && ext->IsArray()) {
      for (const auto& e : ext->GetArray()) {
        if (e.IsString()) filter.extensions.emplace_back(e.GetString(), e.GetStringLength());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

MessageDialogOptions read_message(const Value& args, bool ask) {
  MessageDialogOptions m;
  m.message = optional_string(args, "message");
  m.title = optional_string(args, "title");
  std::string kind = optional_string(args, "kind");
  m.kind = kind == "warning" ? MessageKind::Warning : kind == "error" ? MessageKind::Error : MessageKind::Info;
  m.ask = ask;
  m.ok_label = optional_string(args, "okLabel");
  m.cancel_label = optional_string(args, "cancelLabel");
  return m;
}

void add_dialog(PluginRegistry& r, PluginEnvironment& env) {
  r.add("dialog", "open", [&env](PluginCall c) {
    OpenDialogOptions o;
    const Value& a = args_of(c);
    o.multiple = bool_member(a, "multiple", false);
    o.directory = bool_member(a, "directory", false);
    o.filters = read_filters(a);
    o.default_path = optional_string(a, "defaultPath");
    o.title = optional_string(a, "title");
    const bool multiple = o.multiple;
    ReplyFn reply = std::move(c.reply);
    env.platform.open_dialog(o, [reply, multiple](std::optional<std::vector<std::string>> picked) {
      if (!picked || picked->empty()) return reply(ok_null());
      if (multiple) return reply(ok_strings(*picked));
      reply(ok_string(picked->front()));
    });
  });
  r.add("dialog", "save", [&env](PluginCall c) {
    SaveDialogOptions o;
    const Value& a = args_of(c);
    o.filters = read_filters(a);
    o.default_path = optional_string(a, "defaultPath");
    o.title = optional_string(a, "title");
    ReplyFn reply = std::move(c.reply);
    env.platform.save_dialog(o, [reply](std::optional<std::string> picked) {
      reply(picked ? ok_string(*picked) : ok_null());
    });
  });
  r.add("dialog", "message", [&env](PluginCall c) {
    ReplyFn reply = std::move(c.reply);
    env.platform.message_dialog(read_message(args_of(c), false), [reply](bool) { reply(ok_null()); });
  });
  auto question = [&env](PluginCall c) {
    ReplyFn reply = std::move(c.reply);
    env.platform.message_dialog(read_message(args_of(c), true), [reply](bool yes) { reply(ok_bool(yes)); });
  };
  r.add("dialog", "ask", question);
  r.add("dialog", "confirm", question);
}

// ---- store

// Resource ids of opened stores. One id per live store, so every page-side handle of a file
// shares its content with the settings migration.
class StoreHandles {
 public:
  long long id_for(const std::shared_ptr<JsonStore>& store) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, s] : stores_) {
      if (s == store) return id;
    }
    long long id = next_++;
    stores_[id] = store;
    return id;
  }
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

void add_store(PluginRegistry& r, PluginEnvironment& env) {
  auto handles = std::make_shared<StoreHandles>();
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

  // The handlers below all start from the store of "rid".
  using StoreFn = std::function<void(PluginCall&, JsonStore&)>;
  auto with_store = [handles](StoreFn fn) {
    return [handles, fn](PluginCall c) {
      long long rid = 0;
      if (!integer_member(args_of(c), "rid", rid)) return c.reply(bad_argument(c.key, "rid"));
      auto store = handles->find(rid);
      if (!store) return c.reply(refusal("No store is open under id " + std::to_string(rid)));
      fn(c, *store);
    };
  };
  auto key_of = [](PluginCall& c, std::string& key) {
    if (string_member(args_of(c), "key", key)) return true;
    c.reply(bad_argument(c.key, "key"));
    return false;
  };
  r.add("store", "get", with_store([key_of](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          auto v = s.get(key);
          c.reply({true, v ? "[" + *v + ",true]" : std::string("[null,false]")});
        }));
  r.add("store", "set", with_store([key_of](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          const Value* v = member(args_of(c), "value");
          s.set(key, v == nullptr ? std::string("null") : ok_json(*v).json);
          c.reply(ok_null());
        }));
  r.add("store", "has", with_store([key_of](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          c.reply(ok_bool(s.has(key)));
        }));
  r.add("store", "delete", with_store([key_of](PluginCall& c, JsonStore& s) {
          std::string key;
          if (!key_of(c, key)) return;
          c.reply(ok_bool(s.remove(key)));
        }));
  r.add("store", "keys", with_store([](PluginCall& c, JsonStore& s) { c.reply(ok_strings(s.keys())); }));
  r.add("store", "length", with_store([](PluginCall& c, JsonStore& s) {
          c.reply(ok_integer(static_cast<long long>(s.keys().size())));
        }));
  r.add("store", "entries", with_store([](PluginCall& c, JsonStore& s) {
          std::string out = "[";
          for (const auto& k : s.keys()) {
            auto v = s.get(k);
            if (!v) continue;
            if (out.size() > 1) out += ',';
            out += '[';
            out += ok_string(k).json;
            out += ',';
            out += *v;
            out += ']';
          }
          c.reply({true, out + "]"});
        }));
  r.add("store", "values", with_store([](PluginCall& c, JsonStore& s) {
          std::string out = "[";
          for (const auto& k : s.keys()) {
            auto v = s.get(k);
            if (!v) continue;
            if (out.size() > 1) out += ',';
            out += *v;
          }
          c.reply({true, out + "]"});
        }));
  auto clear = [](PluginCall& c, JsonStore& s) {
    for (const auto& k : s.keys()) s.remove(k);
    c.reply(ok_null());
  };
  r.add("store", "clear", with_store(clear));
  r.add("store", "reset", with_store(clear));
  r.add("store", "save", with_store([](PluginCall& c, JsonStore& s) {
          auto saved = s.save();
          c.reply(saved ? ok_null() : error_reply(saved.error()));
        }));
}

// ---- os

void add_os(PluginRegistry& r, PluginEnvironment& env) {
  r.add("os", "platform", [](PluginCall c) { c.reply(ok_string(config::kUpdaterOs)); });
  r.add("os", "os_type", [](PluginCall c) { c.reply(ok_string(config::kUpdaterOs)); });
  r.add("os", "family", [](PluginCall c) { c.reply(ok_string("unix")); });
  r.add("os", "arch", [](PluginCall c) { c.reply(ok_string(config::kUpdaterArch)); });
  r.add("os", "exe_extension", [](PluginCall c) { c.reply(ok_string("")); });
  r.add("os", "version", [&env](PluginCall c) { c.reply(ok_string(env.platform.os_version())); });
  r.add("os", "locale", [&env](PluginCall c) {
    c.reply(ok_string(bcp47_from_posix_locale(env.platform.posix_locale())));
  });
  // Provided but never granted.
  r.add("os", "hostname", [](PluginCall c) { c.reply(refusal("hostname is not available")); });
}

// ---- updater

void add_updater(PluginRegistry& r, PluginEnvironment& env) {
  auto unavailable = [](PluginCall c) { c.reply(refusal("Updates are not available in this build")); };
  if (env.updater == nullptr) {
    for (const char* name : {"check", "download", "install", "download_and_install"}) r.add("updater", name, unavailable);
    return;
  }
  Updater* updater = env.updater;
  r.add("updater", "check", [updater](PluginCall c) { updater->check(std::move(c.reply)); });
  r.add("updater", "download_and_install", [updater, &env](PluginCall c) {
    std::string channel;
    if (!string_member(args_of(c), "onEvent", channel)) return c.reply(bad_argument(c.key, "onEvent"));
    PluginEnvironment* e = &env;
    updater->download_and_install(
        [e, channel](const std::string& payload) {
          e->platform.post_to_main([e, channel, payload] { emit_event(*e, channel, payload); });
        },
        std::move(c.reply));
  });
  r.add("updater", "download", unavailable);
  r.add("updater", "install", unavailable);
}

// ---- process

void add_process(PluginRegistry& r, PluginEnvironment& env) {
  r.add("process", "restart", [&env](PluginCall c) {
    c.reply(ok_null());
    env.platform.post_to_main([&env] { env.platform.restart(); });
  });
  // Provided but never granted.
  r.add("process", "exit", [&env](PluginCall c) {
    long long code = 0;
    integer_member(args_of(c), "code", code);
    c.reply(ok_null());
    env.platform.exit(static_cast<int>(code));
  });
}

}  // namespace

bool is_bare_store_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void emit_event(PluginEnvironment& env, std::string_view event, const std::string& payload_json) {
  if (!env.events.has_listeners(event)) return;
  env.platform.run_page_script(event_delivery_script(event, payload_json));
}

void register_plugins(PluginRegistry& registry, PluginEnvironment& env) {
  add_app(registry);
  add_event(registry, env);
  add_path(registry, env);
  add_opener(registry, env);
  add_dialog(registry, env);
  add_store(registry, env);
  add_os(registry, env);
  add_updater(registry, env);
  add_process(registry, env);
}

}  // namespace km::shell
