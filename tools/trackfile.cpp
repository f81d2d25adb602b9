// Development driver of the file-format layer: reads and writes track files the way the import
// and export commands do, without any application state.
//
//   trackfile summary FILE    prints the track summary (id "track_1") as one line of JSON
//   trackfile convert IN OUT  reads IN and writes OUT, each format chosen by its extension
//
// On failure it prints the error object as one line of JSON and exits 1.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "wire/record_json.h"
#include "commands/records.h"
#include "error/app_error.h"
#include "model/summary.h"
#include "storage/track_export.h"
#include "storage/track_import.h"

namespace {

constexpr std::size_t kStorageSlack = std::size_t{1} << 16;

int fail(const km::AppError& error) {
  std::puts(km::app_error_to_json(error).c_str());
  return 1;
}

int usage() {
  std::fputs("usage: trackfile summary FILE | trackfile convert IN OUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command != "summary" && command != "convert") return usage();
  if (argc != (command == "summary" ? 3 : 4)) return usage();
  // A conversion builds its output in the storage its input was read into: a FIT file comes out
  // about as large as it went in, and pages the input mapped in serve again as they are, where
  // fresh ones would each cost a first touch. Room beyond the input costs nothing until used.
  std::string storage;
  if (struct stat st {}; command == "convert" && ::stat(argv[2], &st) == 0 && S_ISREG(st.st_mode)) {
    try {
      storage.reserve(static_cast<std::size_t>(st.st_size) * 2 + kStorageSlack);
    } catch (const std::exception&) {
      // Without the room the conversion allocates as it goes.
    }
  }
  auto track = km::import_track_file(argv[2], storage);
  if (!track) return fail(track.error());
  if (command == "summary") {
    std::puts(km::to_json(km::build_track_summary(*track, "track_1")).c_str());
  } else if (auto written = km::export_track_file(*track, argv[3], std::move(storage)); !written) {
    return fail(written.error());
  }
  // The process ends here and its memory with it: leaving the track as it is spares a pass over
  // every point of a large track.
  std::fflush(stdout);
  std::_Exit(0);
}
