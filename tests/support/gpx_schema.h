#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace km::test {

// What xmllint finds wrong with the GPX file at `path` against the schemas a written file names,
// GPX 1.1 and the track point extension v2 (tests/fixtures/schemas, which says where our copy
// departs from the published one); empty when the file is valid. Reads nothing from the network.
inline std::string gpx_schema_errors_of_file(const std::string& path) {
  const std::string schema = source_path("tests/fixtures/schemas/written-gpx.xsd");
  const std::string command = "xmllint --noout --nonet --schema '" + schema + "' '" + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "xmllint could not be started";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "xmllint is missing (libxml2-utils)";
  return out.empty() ? "xmllint failed" : out;
}

// The same for a GPX document in memory.
inline std::string gpx_schema_errors(std::string_view gpx) {
  TempFolder dir;
  const std::string path = dir.file("written.gpx");
  std::ofstream(path, std::ios::binary).write(gpx.data(), static_cast<std::streamsize>(gpx.size()));
  return gpx_schema_errors_of_file(path);
}

}  // namespace km::test
