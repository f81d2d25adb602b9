#pragma once

#include <cstddef>
#include <memory>

// The prefault library spares bulk work the cost of first touching fresh memory, and says how many
// threads such work may take (helper_threads.h). Its words, in every header of it:
// - map in: have the system back a range of fresh storage with pages in one go, as the owner's
//   first writes to it would one fault at a time (memory_advice.h asks the system for it);
// - stretch: one contiguous range of a buffer handed over for mapping in at once, ahead of where
//   the owner is working;
// - settle: drop every stretch not yet mapped in and wait until no helper thread touches the
//   owner's storage any longer, so that the owner may free or move it.

namespace km {

// Maps fresh storage in on threads beside its owner while the owner works on the storage before
// it. On virtual machines the first touch of a fresh page costs more than anything done with it;
// mapping the next stretch in beside the work, rather than in front of it, takes that cost off
// the owner's time. One thread maps in more slowly than the owner fills, so a few share each
// stretch, a few megabytes at a time from its start on, and stay just ahead of the owner. The
// threads are the process's, started when first wanted and kept for every owner after: starting
// a thread costs about what mapping in a few megabytes does.
//
// Mapping in is the system's, and a hypervisor that keeps page tables of its own learns of each
// page only at its first touch from the process itself: so the threads also read a byte of every
// page they map in, unless told the storage may be freed at any time. Contents never change.
// Storage whose pages are read must stay allocated until settle() or the destructor has
// returned; neither waits for more than the reading of a page or so.
//
// Not thread-safe: one owner thread calls request() and settle(). Where no thread can be started,
// a range is mapped in by the caller instead (without the reading).
class BackgroundPrefault {
 public:
  enum class Pages {
    kRead,     // mapped in and read: the owner settles before it frees or moves the storage
    kMapOnly,  // mapped in only: the storage may be freed or moved at any time
  };

  explicit BackgroundPrefault(Pages pages = Pages::kRead);
  // Settles.
  ~BackgroundPrefault();
  BackgroundPrefault(const BackgroundPrefault&) = delete;
  BackgroundPrefault& operator=(const BackgroundPrefault&) = delete;

  // Queues [data, data + bytes) for mapping in, after the stretch in hand. A stretch queued and
  // not yet begun is replaced. Returns at once.
  void request(void* data, std::size_t bytes);

  // Drops every stretch asked for and waits until no page of them is being read: call it before
  // storage asked for is freed or moved. A piece being mapped in by the system meanwhile is
  // harmless: the system maps in what is still allocated there, or nothing.
  void settle();

  struct Stretches;

 private:
  std::shared_ptr<Stretches> stretches_;  // shared with the threads that hold a piece of them
};

// Keeps the storage after the filled part of a buffer mapping in on the side, a stretch ahead of
// the filling: two stretches at once for fresh storage (a stretch queued behind one not yet
// begun would replace it), then the next one each time the filling enters the stretch queued
// last. A stretch is as large as what is filled already, from a few megabytes to a cap, so that
// the work stays proportional to what is kept. Storage that moves starts over.
class FillAhead {
 public:
  explicit FillAhead(BackgroundPrefault::Pages pages = BackgroundPrefault::Pages::kRead) : prefault_(pages) {}

  // Called as the buffer at `data` fills: `filled` bytes of `capacity` are in use. Inline: it
  // runs for every point.
  void pass(char* data, std::size_t filled, std::size_t capacity) {
    if (filled < ahead_from_ && data == buffer_) return;
    ask(data, filled, capacity);
  }

  // As BackgroundPrefault::settle.
  void settle() { prefault_.settle(); }

 private:
  void ask(char* data, std::size_t filled, std::size_t capacity);

  BackgroundPrefault prefault_;
  const char* buffer_ = nullptr;
  // [ahead_from_, ahead_end_): the bytes of buffer_ queued last.
  std::size_t ahead_from_ = 0;
  std::size_t ahead_end_ = 0;
};

}  // namespace km
