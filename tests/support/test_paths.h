#pragma once

// Where the checkout and the build folder are, for tests that read fixtures or start the built
// programs. Only test_paths.cpp is compiled knowing them, so every other test source compiles to
// the same object in any checkout, and a compiler cache shared by checkouts serves it.

#include <string>
#include <string_view>

namespace km::test {

// `relative` below the checkout's top folder, e.g. "tests/fixtures/two-points.gpx".
std::string source_path(std::string_view relative);
// `relative` below the build folder, e.g. "kestrimondal-ipc".
std::string binary_path(std::string_view relative);

}  // namespace km::test
