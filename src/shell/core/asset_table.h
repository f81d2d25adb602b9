#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km::shell {

// One embedded file: its path (beginning with "/") and one complete Brotli stream of its bytes.
// The views point into static storage (the generated table) or into memory that outlives the
// table (tests).
struct EmbeddedAsset {
  std::string_view path;
  std::string_view brotli;
  std::size_t uncompressed_size = 0;
};

// The front end's files, stored compressed. Immutable; lookups are by the exact whole path.
class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable() = default;
  // `script_hashes`: "'sha256-<base64>'" of each script file, in path order.
  EmbeddedAssetTable(std::vector<EmbeddedAsset> entries, std::vector<std::string> script_hashes);

  // The uncompressed content of the entry whose path is exactly `path`, decompressed anew into
  // a buffer of its own; nullopt when there is no such entry, or when its stream is damaged or
  // does not decode to exactly the recorded size (never more than that is allocated).
  std::optional<std::string> get(std::string_view path) const;

  // Every entry, in table order.
  const std::vector<EmbeddedAsset>& entries() const { return entries_; }

  // The script hashes plus the page's own (none): only a content security policy would ask.
  std::vector<std::string> script_hashes_for_page(std::string_view page_path) const;

 private:
  std::vector<EmbeddedAsset> entries_;
  std::vector<std::string> script_hashes_;
};

// The generated table of the front end's build output (frontend/dist), compiled in.
EmbeddedAssetTable build_embedded_asset_table();

// What the app: scheme answers for one request.
struct ServedAsset {
  std::string path;  // the table path that answered, e.g. "/index.html"
  std::string bytes;
  std::string content_type;
};

// The request rule: drop the leading "/", an empty path means "index.html"; look up "/" + path,
// then "/" + path + ".html", then "/" + path + "/index.html", then "/index.html". nullopt only
// when the table lacks even "/index.html" (or that entry is damaged).
std::optional<ServedAsset> serve_asset_request(const EmbeddedAssetTable& table, std::string_view request_path);

// The MIME type for a served file, from its extension; content sniffing only for names without
// a known extension.
std::string content_type_for(std::string_view path, std::string_view bytes);

// Decodes one Brotli stream whose decoded size must be exactly `expected_size`.
std::optional<std::string> brotli_decode_exact(std::string_view stream, std::size_t expected_size);

}  // namespace km::shell
