/*
 * Joins relative paths to two folders that the build supplies as string literal macros.
 */
#include "support/test_paths.h"

namespace km::test {

std::string source_path(std::string_view relative) { return std::string(KM_SOURCE_DIR "/").append(relative); }

std::string binary_path(std::string_view relative) { return std::string(KM_BINARY_DIR "/").append(relative); }

}  // namespace km::test
