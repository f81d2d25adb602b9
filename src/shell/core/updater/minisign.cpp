/*
 * Reads minisign public keys and checks signature files against them with libsodium. Both kinds of
 * text are split into lines, and their base64 lines are decoded into blobs of a fixed layout,
 * whose sizes are checked before any byte is read by offset. Verification then runs in two stages:
 * the signature over the data, and the global signature that binds the trusted comment to it.
 */
#include "shell/core/updater/minisign.h"

#include <cstring>
#include <vector>

#include <sodium.h>

namespace km::shell {
namespace {

// Both blobs start with a two-byte algorithm mark and an eight-byte key id, so the key or
// signature begins at offset 10; the totals are 42 and 74 bytes.
constexpr std::size_t kKeyBlobBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBlobBytes = 2 + 8 + 64;
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // The static makes the library start once, even when several threads come here first together.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of a small text file, without their line ends (LF or CRLF).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A final line end adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
    // "a", "" and "b".
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Room for the largest result, rounded up: 56 characters get 45 bytes, enough for a key blob's
  // 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder reports success even if it stops at a foreign character, so
  // the end must be compared with the text's own.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text, std::string& error) {
  auto lines = lines_of(file_text);
  std::string_view key_line;
  for (auto line : lines) {
    if (line.empty() || line.starts_with(kUntrustedPrefix)) continue;
    key_line = line;
    break;
  }
  // A file without a key line leaves `key_line` empty, and the size test below refuses it.
  auto blob = decode_base64(key_line);
  if (!blob || blob->size() != kKeyBlobBytes) {
    error = "the update public key is not a minisign public key";
    return std::nullopt;
  }
  if (blob->compare(0, 2, "Ed") != 0) {
    error = "the update public key is not an Ed25519 key";
    return std::nullopt;
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), blob->data() + 2, 8);
  std::memcpy(key.key.data(), blob->data() + 10, 32);
  return key;
}

std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature_file_text,
                                           const MinisignPublicKey& key) {
  if (!sodium_ready()) return "the signature library cannot start";
  auto lines = lines_of(signature_file_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return "the signature is not a minisign signature";
  }
  auto blob = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!blob || blob->size() != kSignatureBlobBytes || !global || global->size() != crypto_sign_BYTES) {
    return "the signature is not a minisign signature";
  }
  // The mark's case matters: "ED" means that the hash was signed, "Ed" the data itself.
  const bool prehashed = blob->compare(0, 2, "ED") == 0;
  if (!prehashed && blob->compare(0, 2, "Ed") != 0) return "the signature uses an unknown algorithm";
  if (std::memcmp(blob->data() + 2, key.key_id.data(), 8) != 0) {
    return "the signature was made with another key";
  }
  const auto* signature = reinterpret_cast<const unsigned char*>(blob->data() + 10);
  int verified;
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                           key.key.data());
  }
  if (verified != 0) return "the signature does not match the package";

  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // prefix, so the text must be joined in exactly this order.
  std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  signed_comment.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0) {
    return "the signature's trusted comment was altered";
  }
  return std::nullopt;
}

}  // namespace km::shell
