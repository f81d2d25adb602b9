#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace km::shell {

// A minisign public key: the key id and the Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Standard base64 (with padding); nullopt for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// Reads a public key file ("untrusted comment: ..." then the base64 key line), or the key line
// alone. An error text when it is not an Ed25519 minisign key.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text, std::string& error);

// Verifies `data` against a minisign signature file: the signature's key id must be the key's,
// the signature must verify (over the BLAKE2b-512 hash of `data` for "ED" signatures, over
// `data` itself for the legacy "Ed" form), and the global signature must verify over the
// signature and the trusted comment. nullopt when everything verifies, else what failed.
std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature_file_text,
                                           const MinisignPublicKey& key);

}  // namespace km::shell
