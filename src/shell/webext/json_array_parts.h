#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace km::shell {

// A run of whole elements of a JSON array: `text.substr(begin, end - begin)` holds them with the
// commas between them, without the brackets, so that "[" + run + "]" is an array text again.
struct ArrayPart {
  std::size_t begin, end;
};

// Cuts the JSON array `text` (white space around it allowed) into runs of whole top-level
// elements of at least `target` bytes each (the last may be shorter), in order, so that a very
// large reply can be parsed a piece at a time, and hands each run to `found` as soon as it is
// known. An empty array gives one empty run. False when `text` is not an array or its brackets or
// strings do not close; the runs handed out until that was seen are not to be used then. The
// elements themselves are not checked (the parser of each run does that). Runs in one pass,
// without recursion.
bool scan_array_parts(std::string_view text, std::size_t target, const std::function<void(ArrayPart)>& found);

// The runs of scan_array_parts, found on a thread of its own, so that the first can be used
// while the rest of a long text is still being looked through. `text` must outlive the stream.
class ArrayPartStream {
 public:
  ArrayPartStream(std::string_view text, std::size_t target);
  // Waits for the scan to end.
  ~ArrayPartStream();
  ArrayPartStream(const ArrayPartStream&) = delete;
  ArrayPartStream& operator=(const ArrayPartStream&) = delete;

  // The next run in order, once it is known; nothing when there is none left. After nothing,
  // complete() tells whether the text was a whole array (false too when the scan ran out of
  // memory).
  std::optional<ArrayPart> next();
  bool complete() const;

 private:
  void scan(std::string_view text, std::size_t target) noexcept;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ArrayPart> found_;
  bool ended_ = false;
  bool complete_ = false;
  std::jthread scanner_;  // last, so that it is joined before what the scan writes to goes
};

}  // namespace km::shell
