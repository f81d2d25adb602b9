#include "storage/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace km {
namespace {

// Large content is written a stretch at a time; every stretch must land at its own offset, and
// the file that is replaced must end up with exactly the new bytes, however long it was.
TEST(AtomicFile, ContentOfSeveralStretchesReplacesALongerFileExactly) {
  test::TempFolder dir;
  const std::string path = dir.write("out.fit", std::string((std::size_t{13} << 20) + 5, 'x'));
  std::string content((std::size_t{9} << 20) + 3, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);

  ASSERT_TRUE(write_file_atomically(path, content).ok());
  const Result<std::string> back = read_whole_file(path);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_TRUE(*back == content);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary is left";
}

}  // namespace
}  // namespace km
