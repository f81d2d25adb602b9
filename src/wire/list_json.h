#pragma once

// The JSON array of a long list of directly written records (direct_json.h): on threads of
// their own, in runs that are handed over in order as they are done.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "wire/direct_json.h"
#include "wire/wire_schema.h"
#include "prefault/helper_threads.h"
#include "prefault/memory_advice.h"

namespace km {

// Items of one list that a single thread writes: below twice this a list is written on the calling
// thread alone, as threads cost more than they save there.
inline constexpr std::size_t kListItemsPerThread = 8192;

// The threads a list of `n` items is written on: each takes kListItemsPerThread items at least.
inline std::size_t json_list_threads(std::size_t n) {
  return std::max<std::size_t>(
      1, std::min<std::size_t>(n / kListItemsPerThread, processor_count()));
}

// How the runs of json_record_runs are cut: as pieces of one array text, the first opening it and
// the last closing it, or each as an array text of its own.
enum class RunTexts { Pieces, Arrays };

// Items of one run of a list written as arrays. Such runs go to the page one after another, so
// they are many more than threads and taken in order: the first are done early, and the rest
// follow about in order.
inline constexpr std::size_t kListItemsPerRun = 4096;

// The runs a list of `n` items is written in: one below two threads' worth; else one per thread
// as pieces, each in one large buffer (which the system can map in with huge pages), and
// kListItemsPerRun items each as arrays (the last takes the rest).
inline std::size_t json_list_runs(std::size_t n, RunTexts form = RunTexts::Pieces) {
  const std::size_t threads = json_list_threads(n);
  if (threads < 2) return 1;
  return form == RunTexts::Pieces ? threads : n / kListItemsPerRun;
}

// Writes the `n` records item_at(0) .. item_at(n - 1) in json_list_runs(n, form) runs, a long
// list on threads of their own, and hands each run's text to `take` in order as soon as it and
// those before it are done: formatting the numbers is what costs, and a track's reply of
// hundreds of megabytes would otherwise take one core for a noticeable time. `take` is called
// from any of the threads, never from two at once, and returns before the run after it is handed
// over. item_at must be safe to call from several threads at once.
template <WrittenDirectly T, typename ItemAt, typename Take>
void json_record_runs(std::size_t n, const ItemAt& item_at, RunTexts form, Take&& take) {
  const std::size_t runs = json_list_runs(n, form);
  const auto run_begin = [&](std::size_t r) { return r == runs ? n : r * (n / runs); };
  const auto write_run = [&](std::size_t r) {
    std::string text;
    const bool opens = r == 0 || form == RunTexts::Arrays;
    if (opens) text.push_back('[');
    wire_direct::append_records<T>(text, item_at, run_begin(r), run_begin(r + 1), opens);
    if (r + 1 == runs || form == RunTexts::Arrays) text.push_back(']');
    return text;
  };
  const std::size_t threads = std::min(runs, json_list_threads(n));
  if (threads < 2) {
    for (std::size_t r = 0; r < runs; ++r) take(write_run(r));
    return;
  }
  std::vector<std::string> texts(runs);
  std::vector<char> done(runs, 0);
  std::atomic<std::size_t> next_run{0};
  std::mutex handing;
  std::size_t next_handed = 0;
  // The first failure of any thread (memory for a run's text, or `take`) ends the writing on all
  // of them and is thrown on the calling thread once they are joined: an exception that left a
  // helper thread would end the process.
  std::exception_ptr failure;
  const auto work = [&]() noexcept {
    for (std::size_t r; (r = next_run.fetch_add(1)) < runs;) {
      try {
        std::string text = write_run(r);
        std::lock_guard lock(handing);
        if (failure) return;
        texts[r] = std::move(text);
        done[r] = 1;
        for (; next_handed < runs && done[next_handed] != 0; ++next_handed) take(std::move(texts[next_handed]));
      } catch (...) {
        std::lock_guard lock(handing);
        if (!failure) failure = std::current_exception();
        next_run.store(runs);
        return;
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    // Should the system refuse a thread, or the memory to keep one, the others take its runs.
    try {
      workers.reserve(threads - 1);
      while (workers.size() + 1 < threads) workers.emplace_back(work);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
}

// The JSON array of the `n` records item_at(0) .. item_at(n - 1) as pieces whose concatenation
// is its text, the first opening the array and the last closing it (json_record_runs).
template <WrittenDirectly T, typename ItemAt>
std::vector<std::string> json_record_pieces(std::size_t n, const ItemAt& item_at) {
  std::vector<std::string> texts;
  texts.reserve(json_list_runs(n));
  json_record_runs<T>(n, item_at, RunTexts::Pieces, [&texts](std::string text) { texts.push_back(std::move(text)); });
  return texts;
}

// Appends the JSON array of the `n` records item_at(0) .. item_at(n - 1) (json_record_pieces).
template <WrittenDirectly T, typename ItemAt>
void append_json_records(std::string& out, std::size_t n, const ItemAt& item_at) {
  if (json_list_runs(n) < 2) {
    out.push_back('[');
    wire_direct::append_records<T>(out, item_at, 0, n, true);
    out.push_back(']');
    return;
  }
  std::vector<std::string> texts = json_record_pieces<T>(n, item_at);
  const std::size_t before = out.size();
  std::size_t total = before;
  for (const auto& t : texts) total += t.size();
  out.reserve(total);
  advise_huge_pages(out.data() + before, out.capacity() - before);
  for (auto& t : texts) {
    out.append(t);
    t = std::string();
  }
}

// Appends the JSON array of `items`.
template <WrittenDirectly T>
void append_json_list(std::string& out, const std::vector<T>& items) {
  append_json_records<T>(out, items.size(), [&items](std::size_t i) -> const T& { return items[i]; });
}
}  // namespace km
