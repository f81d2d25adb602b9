/*
 * Answers request paths from Brotli-compressed files held in memory. A request is turned into a
 * few candidate paths, tried in order, and the first whose entry decodes to exactly its recorded
 * size is served. Its content type comes from the file extension or, failing that, from the first
 * decoded bytes. Each lookup scans the entries in order and decompresses afresh, leaving the table
 * unchanged.
 */
#include "shell/core/asset_table.h"

#include <array>
#include <utility>

#include <brotli/decode.h>

#include "model/ascii.h"

namespace km::shell {

EmbeddedAssetTable::EmbeddedAssetTable(std::vector<EmbeddedAsset> entries, std::vector<std::string> script_hashes)
    : entries_(std::move(entries)), script_hashes_(std::move(script_hashes)) {}

std::optional<std::string> brotli_decode_exact(std::string_view stream, std::size_t expected_size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out(expected_size, '\0');
  std::size_t avail_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t avail_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  BrotliDecoderResult r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
  if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && avail_out == 0) {
    // One byte of scratch space tells a stream that decodes to more than recorded from one that
    // merely has trailing metadata blocks.
    std::array<std::uint8_t, 1> extra{};
    std::size_t extra_avail = extra.size();
    auto* extra_next = extra.data();
    r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &extra_avail, &extra_next, nullptr);
    // A written scratch byte means too much output, even if the decoder reports success. With a
    // recorded size of 5 and a stream of 6 bytes, the sixth lands here and extra_avail drops to 0.
    if (extra_avail != extra.size()) r = BROTLI_DECODER_RESULT_ERROR;
  }
  BrotliDecoderDestroyInstance(state);
  // Success alone is not enough: output shorter than recorded leaves avail_out above 0, and bytes
  // after the end of the stream leave avail_in above 0. A truncated stream ends without success.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_out != 0 || avail_in != 0) return std::nullopt;
  return out;
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view path) const {
  for (const auto& entry : entries_) {
    // An entry that fails to decode gives nullopt just as an absent one does, so the caller moves
    // on to its next candidate.
    if (entry.path == path) return brotli_decode_exact(entry.brotli, entry.uncompressed_size);
  }
  return std::nullopt;
}

std::vector<std::string> EmbeddedAssetTable::script_hashes_for_page(std::string_view) const {
  return script_hashes_;
}

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct MimeEntry {
  std::string_view extension;
  std::string_view type;
};

// The order of entries does not matter: each extension starts with its only dot, so none is a
// suffix of another (".mjs" does not end in ".js").
constexpr std::array<MimeEntry, 16> kMimeTypes{{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain"},
}};

}  // namespace

std::string content_type_for(std::string_view path, std::string_view bytes) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::string lower = ascii_lowercase(name);
  for (const auto& m : kMimeTypes) {
    if (ends_with(lower, m.extension)) return std::string(m.type);
  }
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t')) ++i;
  // When the content is empty or all whitespace, i equals the size; substr then gives an empty
  // view rather than throwing, and the generic type is returned.
  std::string_view head = bytes.substr(i, 64);
  if (head.starts_with("<!DOCTYPE html") || head.starts_with("<!doctype html") || head.starts_with("<html")) {
    return "text/html";
  }
  if (head.starts_with("<svg") || head.starts_with("<?xml")) return "image/svg+xml";
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset_request(const EmbeddedAssetTable& table, std::string_view request_path) {
  std::string_view p = request_path;
  if (p.starts_with("/")) p.remove_prefix(1);
  std::string path = p.empty() ? std::string("index.html") : std::string(p);
  // "/about" tries "/about", "/about.html", "/about/index.html", then "/index.html". The last
  // makes an unknown path show the main page, so nullopt is left for when that page cannot be had
  // either.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    if (auto bytes = table.get(candidate)) {
      // The type is worked out from the candidate, not the request, so "/about" found as
      // "/about.html" is HTML. It must come before the bytes are moved into the result.
      std::string type = content_type_for(candidate, *bytes);
      return ServedAsset{candidate, std::move(*bytes), std::move(type)};
    }
  }
  return std::nullopt;
}

}  // namespace km::shell
