// Development driver of the file-format layer: reads and writes track files the way the import
// and export commands do, without any application state.
//
//   trackfile summary FILE    prints the track summary (id "track_1") as one line of JSON
//   trackfile convert IN OUT  reads IN and writes OUT, each format chosen by its extension
//
// On failure it prints the error object as one line of JSON and exits 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "model/summary.h"
#include "parser/export_dispatch.h"
#include "parser/import_dispatch.h"
#include "storage/atomic_file.h"

namespace {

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
  if (command == "summary" && argc == 3) {
    auto bytes = km::read_whole_file(argv[2]);
    if (!bytes) return fail(bytes.error());
    auto track = km::parse_by_extension(argv[2], *bytes);
    if (!track) return fail(track.error());
    km::JsonBuffer buffer;
    km::JsonWriter writer(buffer);
    km::serialize_track_summary(km::build_track_summary(*track, "track_1"), writer);
    std::puts(buffer.GetString());
    return 0;
  }
  if (command == "convert" && argc == 4) {
    auto bytes = km::read_whole_file(argv[2]);
    if (!bytes) return fail(bytes.error());
    auto track = km::parse_by_extension(argv[2], *bytes);
    if (!track) return fail(track.error());
    bytes = km::Result<std::string>(std::string());  // release the input before encoding
    auto out = km::write_by_extension(*track, argv[3]);
    if (!out) return fail(out.error());
    if (auto written = km::write_file_atomically(argv[3], *out); !written) return fail(written.error());
    return 0;
  }
  return usage();
}
