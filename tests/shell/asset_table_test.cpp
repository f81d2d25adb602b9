/*
 * Checks a table of brotli-compressed web files, the rule that picks a file for a request, the
 * exact-size decoder and the choice of content type. Most tests build a small site in a Fixture,
 * which compresses the contents and gives the table views of the streams together with the
 * original sizes. Reading goes the other way: a path finds an entry, and its stream is decoded and
 * compared with the content. The last test runs the same lookups on the table generated from the
 * built front end.
 */
#include "shell/core/asset_table.h"

#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace km::shell {
namespace {

std::string brotli(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
  // Passed in as the room available, and set by the encoder to the number of bytes written.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  // Without the cut, unused zero bytes would follow the stream, and the exact decoder refuses
  // trailing bytes.
  out.resize(size);
  return out;
}

// Owns the compressed streams the table's views point into.
struct Fixture {
  std::vector<std::pair<std::string, std::string>> files;  // path, content
  std::vector<std::string> streams;
  EmbeddedAssetTable table;

  explicit Fixture(std::vector<std::pair<std::string, std::string>> f) : files(std::move(f)) {
    // Entries hold views of these strings. If the vector grew in the loop, its strings would move,
    // and short ones keep their bytes inside the object, so earlier views would dangle.
    streams.reserve(files.size());
    std::vector<EmbeddedAsset> entries;
    for (const auto& [path, content] : files) {
      streams.push_back(brotli(content));
      entries.push_back({path, streams.back(), content.size()});
    }
    table = EmbeddedAssetTable(std::move(entries), {});
  }
};

const std::string kIndex = "<!doctype html><html><body><div id=\"root\"></div></body></html>";
const std::string kModule(200000, 'x');

// Returned straight from the constructor call, so the Fixture is built in the caller's variable
// and never moved, which keeps the table's views valid.
Fixture site() {
  return Fixture({{"/index.html", kIndex},
                  {"/assets/index-AbCd1234.js", kModule},
                  {"/about.html", "<p>about</p>"},
                  {"/docs/index.html", "<p>docs</p>"},
                  {"/icon.svg", "<svg/>"}});
}

// Letter case, a missing leading slash and an extra trailing slash each make the lookup miss.
// Entries keep the order they were given in, so the module is at index 1.
TEST(EmbeddedAssetTable, GetDecompressesTheExactPathOnly) {
  Fixture f = site();
  auto module = f.table.get("/assets/index-AbCd1234.js");
  ASSERT_TRUE(module);
  EXPECT_EQ(*module, kModule);
  EXPECT_FALSE(f.table.get("index.html")) << "the table itself never adds the leading slash";
  EXPECT_FALSE(f.table.get("/INDEX.HTML"));
  EXPECT_FALSE(f.table.get("/index.html/"));
  ASSERT_EQ(f.table.entries().size(), 5u);
  EXPECT_EQ(f.table.entries()[1].path, "/assets/index-AbCd1234.js");
}

// An exact path wins. Otherwise /about finds /about.html and /docs finds /docs/index.html, and
// whatever is left gets the entry page. That includes /../etc/passwd, which is just another name
// the table does not hold.
TEST(EmbeddedAssetTable, RequestsFollowTheFallbackRule) {
  Fixture f = site();
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/tracks/42/edit", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/../etc/passwd", "/index.html"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset_request(f.table, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(*f.table.get(c.served), served->bytes) << c.request;
  }
}

// The fallback needs /index.html in the table. Without it an unmatched request gets no answer,
// while exact paths are still served.
TEST(EmbeddedAssetTable, NoEntryPageMeansNoAnswer) {
  Fixture f(std::vector<std::pair<std::string, std::string>>{{"/assets/a.js", "1"}});
  EXPECT_FALSE(serve_asset_request(f.table, "/elsewhere"));
  EXPECT_TRUE(serve_asset_request(f.table, "/assets/a.js"));
}

// The content is 21 bytes long, so recorded sizes of 20 and 22 must both fail on the same good
// stream.
TEST(EmbeddedAssetTable, DamagedOrMissizedStreamsAreRefused) {
  const std::string content = "console.log('hello');";
  const std::string good = brotli(content);
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
  EXPECT_EQ(brotli_decode_exact(good, content.size()), content);
  EXPECT_FALSE(brotli_decode_exact(good, content.size() - 1)) << "decodes to more than recorded";
  EXPECT_FALSE(brotli_decode_exact(good, content.size() + 1)) << "decodes to less than recorded";
  EXPECT_FALSE(brotli_decode_exact(good.substr(0, good.size() - 1), content.size())) << "truncated";
  EXPECT_FALSE(brotli_decode_exact(good + "junk", content.size())) << "trailing bytes";
  auto damaged = brotli_decode_exact(flipped, content.size());
  // Brotli carries no checksum, so a changed stream may still decode. Either a refusal or
  // different bytes will do.
  EXPECT_TRUE(!damaged || *damaged != content);
  // A tiny stream that claims a huge output never allocates more than the recorded size.
  const std::string bomb = brotli(std::string(1 << 20, '\0'));
  // The stream stands for 1048576 zero bytes against a recorded size of 16.
  EXPECT_FALSE(brotli_decode_exact(bomb, 16));
}

// The extension decides, whatever its letter case. Without one the body is looked at: a doctype
// gives text/html, and other bytes fall back to application/octet-stream.
TEST(EmbeddedAssetTable, ContentTypesFollowTheName) {
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "", "text/html"},
      {"/assets/index-AbCd1234.js", "", "text/javascript"},
      {"/assets/index-AbCd1234.CSS", "", "text/css"},
      {"/icon.svg", "", "image/svg+xml"},
      {"/fonts/a.woff2", "", "font/woff2"},
      {"/noext", "<!doctype html><p>", "text/html"},
      {"/noext", "\x89PNG", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.body), c.type) << c.path;
}

TEST(GeneratedAssetTable, HoldsTheBuiltFrontEnd) {
  EmbeddedAssetTable table = build_embedded_asset_table();
  auto index = table.get("/index.html");
  ASSERT_TRUE(index);
  std::size_t scripts = 0;
  for (const auto& entry : table.entries()) {
    ASSERT_TRUE(entry.path.starts_with("/")) << entry.path;
    auto bytes = table.get(entry.path);
    ASSERT_TRUE(bytes) << entry.path;
    EXPECT_EQ(bytes->size(), entry.uncompressed_size) << entry.path;
    if (entry.path.ends_with(".js")) {
      ++scripts;
      // The entry page loads its main module by the name the table holds.
      if (entry.path.starts_with("/assets/index-")) {
        EXPECT_NE(index->find(std::string(entry.path)), std::string::npos);
      }
    }
  }
  // With no script in the table, the checks on script names and hashes would pass without testing
  // anything.
  EXPECT_GE(scripts, 1u);
  auto hashes = table.script_hashes_for_page("/index.html");
  ASSERT_EQ(hashes.size(), scripts);
  for (const auto& h : hashes) {
    // The parts are 8 characters for the opening quote and "sha256-", 44 for a 32-byte digest in
    // Base64, and 1 for the closing quote: 53 in all.
    EXPECT_TRUE(h.starts_with("'sha256-") && h.ends_with("'") && h.size() == 8 + 44 + 1) << h;
  }
}

}  // namespace
}  // namespace km::shell
