#pragma once

#include <cstdint>

// How long the web process keeps memory that fell free before it gives it back to the system.
//
// The page's allocator returns pages that have stayed free for 300 ms. An edit of a long track
// frees the old points and the views built on them and, a moment later, builds them again for
// the new points: a few hundred megabytes at 100,000 points. Given back in between, every page
// of that is mapped in afresh on the next use, which costs some microseconds each (most on a
// virtual machine) and came to a third of the page's time in an edit. Kept for some seconds, the
// same memory is used again; memory that stays unused is still given back, only later.
//
// The allocator offers no call for this, only its setting, which is looked up by name: it is
// changed only where it is found holding the default it is known to have, so that another
// version of the library, in which the name could mean something else, is left alone.
namespace km::shell {

// The allocator's own delay before free memory is given back, in nanoseconds, and ours.
inline constexpr std::uint64_t kAllocatorFreeMemoryDelayNs = 300'000'000;
inline constexpr std::uint64_t kKeptFreeMemoryDelayNs = 10'000'000'000;

// Sets `delay` to kKeptFreeMemoryDelayNs when it holds kAllocatorFreeMemoryDelayNs; true then.
bool lengthen_free_memory_delay(std::uint64_t& delay);

// Looks the allocator's setting up in the running process and lengthens it as above; false when
// the process has no such setting or it holds another value. Called once, as the web process
// loads the extension.
bool keep_free_memory_longer();

}  // namespace km::shell
