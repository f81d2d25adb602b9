/*
 * Stands in front of a real platform so that a test can answer dialogs from a file and read back
 * what was asked. Each dialog method first calls take_answer; without an answer the dialog goes to
 * inner_, and either way the outcome is recorded before the caller's callback runs. Reveal and
 * restart consult only the record file: when it is set they are written down instead of carried
 * out. take_answer and record lock the same mutex, so neither may call the other while holding it.
 */
#include "shell/core/scripted_platform.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "json/json_memory.h"

namespace km::shell {
namespace {

using Buffer = JsonBuffer;
using Writer = JsonWriter;

// The length is passed along, so a text with a null character inside is written whole.
void text(Writer& w, const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

void texts(Writer& w, const std::vector<std::string>& list) {
  w.StartArray();
  for (const auto& s : list) text(w, s);
  w.EndArray();
}

// Writes a key as well as its list, so it must be called inside an open object.
void filters(Writer& w, const std::vector<DialogFilter>& list) {
  w.Key("filters");
  w.StartArray();
  for (const auto& f : list) {
    w.StartObject();
    w.Key("name");
    text(w, f.name);
    w.Key("extensions");
    texts(w, f.extensions);
    w.EndObject();
  }
  w.EndArray();
}

// The common head of a dialog's record line, left open for its answer.
void dialog_head(Writer& w, const char* call, const std::string& title, const std::string& default_path) {
  w.StartObject();
  w.Key("call");
  w.String(call);
  w.Key("title");
  text(w, title);
  w.Key("defaultPath");
  text(w, default_path);
}

// The "error" member appears only when there is a mismatch to report.
void scripted_flag(Writer& w, bool scripted, const std::string& mismatch) {
  w.Key("scripted");
  w.Bool(scripted);
  if (!mismatch.empty()) {
    w.Key("error");
    text(w, mismatch);
  }
}

// An empty file still counts as read; take_answer then finds no JSON in it and cancels the dialog.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

}  // namespace

ScriptedPlatform::ScriptedPlatform(ShellPlatform& inner, ScriptedAnswers answers)
    : inner_(inner), answers_(std::move(answers)) {}

// No result means that the real dialog should open, whereas a result with cancel set closes the
// matter without one.
std::optional<ScriptedPlatform::Answer> ScriptedPlatform::take_answer(const std::string& kind) {
  if (answers_.dialog_answers_file.empty()) return std::nullopt;
  // Held from the read to the rename, so two dialogs asked at once cannot take the same answer.
  std::lock_guard lock(mutex_);
  std::string content;
  if (!read_file(answers_.dialog_answers_file, content)) return std::nullopt;
  JsonDocument queue;
  queue.Parse(content.data(), content.size());
  if (queue.HasParseError() || !queue.IsArray()) {
    Answer refused;
    // A queue that cannot be parsed cancels instead of opening a real dialog, which nobody may be
    // there to close. The file is left as it is, so the next dialog is cancelled as well.
    refused.cancel = true;
    refused.error = "the dialog answers are not a JSON array";
    return refused;
  }
  if (queue.Empty()) return std::nullopt;

  // This refers into the queue, so all that is needed from it must be copied into the answer
  // before the Erase below.
  const JsonValue& front = queue[0];
  Answer answer;
  auto field = [&front](const char* name) -> const JsonValue* {
    if (!front.IsObject()) return nullptr;
    auto it = front.FindMember(name);
    return it == front.MemberEnd() ? nullptr : &it->value;
  };
  const JsonValue* dialog = field("dialog");
  // Stays empty when the front entry is no object or names no dialog, and the message below then
  // calls it malformed.
  const std::string given = dialog != nullptr && dialog->IsString() ? dialog->GetString() : "";
  const JsonValue* cancel = field("cancel");
  // The first match wins: wrong kind, then cancel, "answer", "paths" and "path". A mismatch uses
  // up the entry too: with an "open" entry in front, a save dialog is cancelled and the entry
  // after it is next. An entry with none of these members leaves no paths and a yes of false.
  if (given != kind) {
    answer.cancel = true;
    answer.error = "the next answer is for a " + (given.empty() ? std::string("malformed") : given) +
                   " dialog, not for this " + kind + " dialog";
  } else if (cancel != nullptr && cancel->IsBool() && cancel->GetBool()) {
    answer.cancel = true;
  } else if (const JsonValue* yes = field("answer"); yes != nullptr && yes->IsBool()) {
    answer.yes = yes->GetBool();
  } else if (const JsonValue* paths = field("paths"); paths != nullptr && paths->IsArray()) {
    for (const auto& p : paths->GetArray()) {
      // Elements that are not texts are skipped.
      if (p.IsString()) answer.paths.emplace_back(p.GetString(), p.GetStringLength());
    }
  } else if (const JsonValue* path = field("path"); path != nullptr && path->IsString()) {
    answer.paths.emplace_back(path->GetString(), path->GetStringLength());
  }

  // The rest goes back through a new file, so that a reader never sees half of it.
  queue.Erase(queue.Begin());
  Buffer rest;
  Writer w(rest);
  queue.Accept(w);
  // The new file lies beside the old one, so the rename stays within one folder and can replace it
  // in a single step.
  const std::string temp = answers_.dialog_answers_file + ".taken";
  {
    // The inner block closes the stream, and so flushes it, before the file is renamed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(rest.GetString(), static_cast<std::streamsize>(rest.GetSize()));
  }
  std::rename(temp.c_str(), answers_.dialog_answers_file.c_str());
  return answer;
}

void ScriptedPlatform::record(const std::string& json_line) {
  if (answers_.record_file.empty()) return;
  std::lock_guard lock(mutex_);
  // Opened and closed for each line, so a test can read the line as soon as the call returns.
  std::ofstream out(answers_.record_file, std::ios::binary | std::ios::app);
  out << json_line << '\n';
}

void ScriptedPlatform::open_dialog(const OpenDialogOptions& options,
                                   std::function<void(std::optional<std::vector<std::string>>)> done) {
  // The options are copied because a real dialog may answer after this method has returned; this
  // object must still exist by then.
  auto written = [this, options](std::optional<std::vector<std::string>> picked, bool scripted,
                                 const std::string& mismatch) {
    Buffer b;
    Writer w(b);
    dialog_head(w, options.directory ? "folder_dialog" : "open_dialog", options.title, options.default_path);
    w.Key("multiple");
    w.Bool(options.multiple);
    filters(w, options.filters);
    w.Key("answer");
    if (picked) texts(w, *picked);
    else w.Null();
    scripted_flag(w, scripted, mismatch);
    w.EndObject();
    record(b.GetString());
  };
  auto answer = take_answer(options.directory ? "folder" : "open");
  if (!answer) {
    inner_.open_dialog(options, [written, done](std::optional<std::vector<std::string>> picked) {
      // Recorded first, from a copy, because the next line moves the paths away.
      written(picked, false, "");
      done(std::move(picked));
    });
    return;
  }
  if (answer->cancel) {
    written(std::nullopt, true, answer->error);
    return done(std::nullopt);
  }
  // A single pick keeps the first path: ["/a.gpx", "/b.fit"] becomes ["/a.gpx"].
  if (!options.multiple && answer->paths.size() > 1) answer->paths.resize(1);
  written(answer->paths, true, "");
  // An answer without paths is recorded as [], but reaches the caller as a cancelled dialog.
  done(answer->paths.empty() ? std::nullopt : std::optional(answer->paths));
}

void ScriptedPlatform::save_dialog(const SaveDialogOptions& options,
                                   std::function<void(std::optional<std::string>)> done) {
  // Unlike a file pick, the answer is recorded as one text, or null when cancelled.
  auto written = [this, options](const std::optional<std::string>& picked, bool scripted,
                                 const std::string& mismatch) {
    Buffer b;
    Writer w(b);
    dialog_head(w, "save_dialog", options.title, options.default_path);
    filters(w, options.filters);
    w.Key("answer");
    if (picked) text(w, *picked);
    else w.Null();
    scripted_flag(w, scripted, mismatch);
    w.EndObject();
    record(b.GetString());
  };
  auto answer = take_answer("save");
  if (!answer) {
    inner_.save_dialog(options, [written, done](std::optional<std::string> picked) {
      written(picked, false, "");
      done(std::move(picked));
    });
    return;
  }
  // An answer that names no path counts as cancelled; the record carries an error only if
  // take_answer gave one.
  if (answer->cancel || answer->paths.empty()) {
    written(std::nullopt, true, answer->error);
    return done(std::nullopt);
  }
  written(answer->paths.front(), true, "");
  done(answer->paths.front());
}

void ScriptedPlatform::message_dialog(const MessageDialogOptions& options, std::function<void(bool)> done) {
  auto written = [this, options](bool yes, bool scripted, const std::string& mismatch) {
    Buffer b;
    Writer w(b);
    w.StartObject();
    w.Key("call");
    w.String("message_dialog");
    w.Key("title");
    text(w, options.title);
    w.Key("message");
    text(w, options.message);
    w.Key("ask");
    w.Bool(options.ask);
    w.Key("answer");
    w.Bool(yes);
    scripted_flag(w, scripted, mismatch);
    w.EndObject();
    record(b.GetString());
  };
  auto answer = take_answer("message");
  if (!answer) {
    inner_.message_dialog(options, [written, done](bool yes) {
      written(yes, false, "");
      done(yes);
    });
    return;
  }
  // Cancelling counts as no, and so does an answer without a boolean "answer".
  const bool yes = !answer->cancel && answer->yes;
  written(yes, true, answer->error);
  done(yes);
}

void ScriptedPlatform::reveal_item(const std::string& path, std::function<void(std::string error)> done) {
  // Without a record file the real platform does the work, even when dialog answers are scripted.
  if (answers_.record_file.empty()) return inner_.reveal_item(path, std::move(done));
  Buffer b;
  Writer w(b);
  w.StartObject();
  w.Key("call");
  w.String("reveal_item");
  w.Key("path");
  text(w, path);
  w.EndObject();
  record(b.GetString());
  // The caller gets an empty error at once, before this method returns.
  done({});
}

void ScriptedPlatform::restart() {
  if (answers_.record_file.empty()) return inner_.restart();
  // Nothing else happens, so the running process carries on.
  record(R"({"call":"restart"})");
}

FolderInputs ScriptedPlatform::folder_inputs() {
  FolderInputs in = inner_.folder_inputs();
  // Only the resource folder is replaced; the other inputs stay those of the real platform.
  if (!answers_.resource_folder.empty()) in.resource_folder = answers_.resource_folder;
  return in;
}

}  // namespace km::shell
