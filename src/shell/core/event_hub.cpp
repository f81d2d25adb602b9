/*
 * Tracks which events the page listens to, in a map guarded by one mutex, and writes the payload
 * of the drag and drop event. listen and unlisten keep the map free of empty sets, which lets
 * has_listeners answer from the key alone.
 */
#include "shell/core/event_hub.h"

#include "json/json_writer.h"

namespace km::shell {

void EventHub::listen(const std::string& event, long long id) {
  std::lock_guard lock(mutex_);
  listeners_[event].insert(id);
}

bool EventHub::unlisten(const std::string& event, long long id) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return false;
  bool removed = it->second.erase(id) > 0;
  // With ids 1 and 2 registered, removing 1 keeps the event and removing 2 drops it; an empty set
  // left behind would still count as a listener.
  if (it->second.empty()) listeners_.erase(it);
  return removed;
}

bool EventHub::has_listeners(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return listeners_.find(event) != listeners_.end();
}

void EventHub::clear() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

// The kind decides the members: paths for enter and drop, a position for all but leave, whose x
// and y are ignored.
std::string drag_drop_payload(DragDropKind kind, const DraggedFiles& files, double x, double y) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("type");
  switch (kind) {
    case DragDropKind::Enter: w.String("enter"); break;
    case DragDropKind::Over: w.String("over"); break;
    case DragDropKind::Drop: w.String("drop"); break;
    case DragDropKind::Leave: w.String("leave"); break;
  }
  if (kind == DragDropKind::Enter || kind == DragDropKind::Drop) {
    w.Key("paths");
    w.StartArray();
    for (const auto& p : files.paths) write_string(w, p);
    w.EndArray();
    // Left out when empty, whereas "paths" is written even as an empty array.
    if (!files.refused_names.empty()) {
      w.Key("refusedNames");
      w.StartArray();
      for (const auto& name : files.refused_names) write_string(w, name);
      w.EndArray();
    }
  }
  if (kind != DragDropKind::Leave) {
    w.Key("position");
    w.StartObject();
    w.Key("x");
    write_double(w, x);
    w.Key("y");
    write_double(w, y);
    w.EndObject();
  }
  w.EndObject();
  return json_text(buffer);
}

}  // namespace km::shell
