#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace km::shell {

// A run of whole elements of a JSON array: `text.substr(begin, end - begin)` holds them with the
// commas between them, without the brackets, so that "[" + run + "]" is an array text again.
struct ArrayPart {
  std::size_t begin, end;
};

// Cuts the JSON array `text` (white space around it allowed) into runs of whole top-level
// elements of at least `target` bytes each (the last may be shorter), in order, so that a very
// large reply can be parsed a piece at a time. An empty array gives one empty run. Nothing when
// `text` is not an array or its brackets or strings do not close; the elements themselves are
// not checked (the parser of each run does that). Runs in one pass, without recursion.
std::optional<std::vector<ArrayPart>> json_array_parts(std::string_view text, std::size_t target);

// The same cut, each run handed to `found` as soon as it is known; false when `text` is not a
// whole array (the runs handed out until that was seen are not to be used then).
bool scan_array_parts(std::string_view text, std::size_t target, const std::function<void(ArrayPart)>& found);

// The runs of json_array_parts, found on a thread of its own, so that the first can be used
// while the rest of a long text is still being looked through. `text` must outlive the stream.
class ArrayPartStream {
 public:
  ArrayPartStream(std::string_view text, std::size_t target);
  // Waits for the scan to end.
  ~ArrayPartStream();
  ArrayPartStream(const ArrayPartStream&) = delete;
  ArrayPartStream& operator=(const ArrayPartStream&) = delete;

  // The next run in order, once it is known; nothing when there is none left. After nothing,
  // complete() tells whether the text was a whole array.
  std::optional<ArrayPart> next();
  bool complete() const;

 private:
  void scan(std::string_view text, std::size_t target);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ArrayPart> found_;
  bool ended_ = false;
  bool complete_ = false;
  std::jthread scanner_;  // last: started once everything above is ready
};

}  // namespace km::shell
