#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km::shell {

// The package an update manifest offers this platform.
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

struct ManifestReading {
  enum class Kind { Offer, NoUpdate, Error };
  Kind kind = Kind::Error;
  UpdateOffer offer;   // Kind::Offer
  std::string error;   // Kind::Error
};

// "linux-x86_64-deb", then "linux-x86_64": the keys under "platforms" this build tries, in order.
std::vector<std::string> platform_keys();

// A.B.C with an optional leading "v" and an optional "-pre-release" (ordered before the release)
// and "+build" (ignored). <0, 0, >0 like strcmp; nullopt when either is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Reads one manifest: {"version", "notes", "pub_date", and "url" + "signature" either at the top
// level or under "platforms" by the first of `keys` that has both}. NoUpdate when the version is
// not newer than `current`; Error for malformed manifests and when no key matches (the error
// names the keys tried). Only https package addresses are accepted.
ManifestReading read_update_manifest(std::string_view json, std::string_view current,
                                     const std::vector<std::string>& keys);

// The JSON the page gets for an offer: {"version","current_version","notes","pub_date","url"}.
std::string update_offer_json(const UpdateOffer& offer, std::string_view current);

}  // namespace km::shell
