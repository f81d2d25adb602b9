#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "editing/edit_history.h"
#include "error/result.h"
#include "model/summary.h"
#include "model/track.h"

namespace km {

// One open track: the track as its edits leave it, and its own undo/redo history.
struct TrackDocument {
  Track track;
  EditHistory history;
  // build_track_summary of `track` as it stands, with an empty id, so that listing large tracks
  // does not walk their points again. Whoever changes `track` calls mark_changed().
  std::optional<TrackSummary> summary_cache;

  void mark_changed() noexcept { summary_cache.reset(); }
  // The summary under `id`, from the cache when it is current.
  TrackSummary summary(const std::string& id);
};

// Moving documents between the map and the pending records must not fail half-way.
static_assert(std::is_nothrow_move_constructible_v<TrackDocument>);
static_assert(std::is_nothrow_move_assignable_v<TrackDocument>);

// What undo_split needs: the split track as it was, with its whole history, and the ids of the
// two parts.
struct PendingSplit {
  std::string original_id;
  TrackDocument original;
  std::string part1_id;
  std::string part2_id;
};

// What undo_merge needs: both source tracks as they were, with their histories, and the id of the
// merged track.
struct PendingMerge {
  std::string primary_id;
  TrackDocument primary;
  std::string secondary_id;
  TrackDocument secondary;
  std::string merged_id;
};

inline constexpr std::string_view kTrackIdPrefix = "track_";

// Everything the native side keeps between two commands. Only reachable through AppState::lock(),
// so every read and change happens with the one lock held. A document is in exactly one place:
// in `tracks` or inside one of the pending records. Ids are "track_<n>" with n from 1 up; no id is
// made twice, and ids are compared byte for byte.
struct AppStateData {
  std::unordered_map<std::string, TrackDocument> tracks;  // iteration order means nothing
  std::optional<PendingSplit> pending_split;
  std::optional<PendingMerge> pending_merge;
  std::uint64_t next_id = 1;

  // "track_<next_id>"; next_id then counts up. Nothing is inserted.
  std::string make_id();

  // A new id under which `document` now stands whole.
  std::string add_track_record(TrackDocument document);

  // TrackNotFound carrying `id` exactly as asked when it is not open. The pointer is valid until
  // `tracks` next changes.
  Result<TrackDocument*> get_document(const std::string& id);
  Result<const Track*> get_track(const std::string& id) const;

  // Takes the entry out of `tracks`: an empty node when the id is not open. Allocates nothing;
  // the document is dropped with the node, so a caller can let it go after unlocking.
  using TrackNode = std::unordered_map<std::string, TrackDocument>::node_type;
  TrackNode remove_track(const std::string& id);
};

// The id counter as it stood, put back when this goes unless keep() was called: a command that
// fails after taking ids uses none.
class IdsTaken {
 public:
  explicit IdsTaken(AppStateData& state) noexcept : state_(state), next_id_(state.next_id) {}
  ~IdsTaken() {
    if (!kept_) state_.next_id = next_id_;
  }
  IdsTaken(const IdsTaken&) = delete;
  IdsTaken& operator=(const IdsTaken&) = delete;
  void keep() noexcept { kept_ = true; }

 private:
  AppStateData& state_;
  std::uint64_t next_id_;
  bool kept_ = false;
};

// The one AppState of the process: the data behind its one mutex.
class AppState {
 public:
  // Holds the lock for as long as it lives; gives access to the data.
  class Guard {
   public:
    AppStateData* operator->() const { return data_; }
    AppStateData& operator*() const { return *data_; }

   private:
    friend class AppState;
    Guard(std::mutex& m, AppStateData& data) : lock_(m), data_(&data) {}
    std::unique_lock<std::mutex> lock_;
    AppStateData* data_;
  };

  Guard lock() { return Guard(mutex_, data_); }

 private:
  std::mutex mutex_;
  AppStateData data_;
};

}  // namespace km
