/*
 * Decides from a manifest's JSON whether there is a newer version and which package to fetch for
 * it. The manifest's version is compared with the running one first; only a newer one leads on to
 * the search for an address and signature, at the top level and then under the platform keys in
 * the order given. Each outcome, failures included, comes back as a ManifestReading, and an
 * accepted offer can then be written as JSON for the page.
 */
#include "shell/core/updater/update_manifest.h"

#include <charconv>

#include "json/json_memory.h"

#include "config/app_config.h"
#include "json/json_writer.h"

namespace km::shell {
namespace {

struct Version {
  unsigned long long part[3]{};
  // A view into the parsed text, which must outlive this value; empty for a release.
  std::string_view pre;
};

std::optional<Version> parse_version(std::string_view v) {
  if (v.starts_with("v")) v.remove_prefix(1);
  // The build part goes first, so that a hyphen inside it, as in "1.2.0+a-b", is not taken for the
  // start of a pre-release.
  if (auto plus = v.find('+'); plus != std::string_view::npos) v = v.substr(0, plus);
  Version out;
  if (auto dash = v.find('-'); dash != std::string_view::npos) {
    out.pre = v.substr(dash + 1);
    if (out.pre.empty()) return std::nullopt;
    v = v.substr(0, dash);
  }
  const char* p = v.data();
  const char* end = v.data() + v.size();
  for (int i = 0; i < 3; ++i) {
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    auto [next, ec] = std::from_chars(p, end, out.part[i]);
    // A number too large for the type ends here as a failure and does not wrap round.
    if (ec != std::errc()) return std::nullopt;
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  if (p != end) return std::nullopt;
  return out;
}

// On false, `out` keeps what it held, so an optional member can be read without looking at the
// result.
bool text_member(const JsonValue& o, const char* name, std::string& out) {
  auto it = o.FindMember(name);
  if (it == o.MemberEnd() || !it->value.IsString()) return false;
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

ManifestReading error(std::string text) {
  ManifestReading r;
  r.kind = ManifestReading::Kind::Error;
  r.error = std::move(text);
  return r;
}

}  // namespace

std::vector<std::string> platform_keys() {
  const std::string os_arch = std::string(config::kUpdaterOs) + "-" + std::string(config::kUpdaterArch);
  return {os_arch + "-" + std::string(config::kInstallerKind), os_arch};
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    // The parts are compared as numbers, so 1.10.0 is above 1.9.0.
    if (va->part[i] != vb->part[i]) return va->part[i] < vb->part[i] ? -1 : 1;
  }
  // With equal numbers, the one without a pre-release is the higher: 2.0.0 is above 2.0.0-rc.
  if (va->pre.empty() != vb->pre.empty()) return va->pre.empty() ? 1 : -1;
  int c = va->pre.compare(vb->pre);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

ManifestReading read_update_manifest(std::string_view json, std::string_view current,
                                     const std::vector<std::string>& keys) {
  JsonDocument doc;
  // Iterative parsing keeps deeply nested input from using up the call stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return error("the update manifest is not a JSON object");
  UpdateOffer offer;
  if (!text_member(doc, "version", offer.version)) return error("the update manifest has no version");
  auto newer = compare_versions(offer.version, current);
  if (!newer) return error("the update manifest's version is not a version: " + offer.version);
  text_member(doc, "notes", offer.notes);
  text_member(doc, "pub_date", offer.pub_date);
  // Settled before the package is looked for, so a manifest for the current version needs no
  // address or signature.
  if (*newer <= 0) {
    ManifestReading r;
    r.kind = ManifestReading::Kind::NoUpdate;
    return r;
  }

  bool found = text_member(doc, "url", offer.url) && text_member(doc, "signature", offer.signature);
  if (!found) {
    auto platforms = doc.FindMember("platforms");
    if (platforms != doc.MemberEnd() && platforms->value.IsObject()) {
      for (const auto& key : keys) {
        auto entry = platforms->value.FindMember(key.c_str());
        if (entry == platforms->value.MemberEnd() || !entry->value.IsObject()) continue;
        // Both must come from the same entry; an address left in `offer` by an incomplete one is
        // overwritten by the next that has its own.
        if (text_member(entry->value, "url", offer.url) && text_member(entry->value, "signature", offer.signature)) {
          found = true;
          break;
        }
      }
    }
  }
  if (!found) {
    std::string tried;
    for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
    return error("the update manifest offers no package for this platform (tried " + tried + ")");
  }
  if (!offer.url.starts_with("https://")) return error("the update package must be fetched over https: " + offer.url);
  ManifestReading r;
  r.kind = ManifestReading::Kind::Offer;
  r.offer = std::move(offer);
  return r;
}

// The signature is left out, as the page has no part in verifying the package.
std::string update_offer_json(const UpdateOffer& offer, std::string_view current) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("version");
  write_string(w, offer.version);
  w.Key("current_version");
  write_string(w, current);
  w.Key("notes");
  write_string(w, offer.notes);
  w.Key("pub_date");
  write_string(w, offer.pub_date);
  w.Key("url");
  write_string(w, offer.url);
  w.EndObject();
  return json_text(buffer);
}

}  // namespace km::shell
