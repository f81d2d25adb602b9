#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace km::shell {

// The page's event listeners as the native side knows them: event name -> listener ids. An event
// is sent to the page only while it has a listener; a new page load clears every listener.
// Safe to use from several threads.
class EventHub {
 public:
  void listen(const std::string& event, long long id);
  // True when the listener was registered.
  bool unlisten(const std::string& event, long long id);
  bool has_listeners(std::string_view event) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<long long>, std::less<>> listeners_;
};

// The event of the web view's file drag and drop. Its payload is one of
//   {"type":"enter","paths":[...],"position":{"x":X,"y":Y}}
//   {"type":"over","position":{"x":X,"y":Y}}
//   {"type":"drop","paths":[...],"position":{"x":X,"y":Y}}
//   {"type":"leave"}
// with positions in the web view's logical pixels. An enter or drop of files whose paths are not
// UTF-8 adds "refusedNames":[...], their names as they can be shown.
inline constexpr std::string_view kDragDropEvent = "drag-drop";

enum class DragDropKind { Enter, Over, Drop, Leave };

// The files of one drag. A path that is not UTF-8 has no JSON text, so it could never come back
// from the page to be imported: such a file is told by its shown name only.
struct DraggedFiles {
  std::vector<std::string> paths;
  std::vector<std::string> refused_names;
};

std::string drag_drop_payload(DragDropKind kind, const DraggedFiles& files, double x, double y);

}  // namespace km::shell
