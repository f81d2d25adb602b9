/*
 * Chooses the language and wording of the message shown when the page itself cannot speak. The
 * stored setting is tried first, then the system locale, then English, and each candidate is
 * looked up in one constant table. The results are views into that table, so they stay valid for
 * the life of the program.
 */
#include "shell/core/stopped_view.h"

#include <array>
#include <string>
#include <utility>

#include "storage/json_store.h"
#include "storage/migration.h"

namespace km::shell {
namespace {

// The page's languages with the message in each; English first, as the fallback.
constexpr std::array<std::pair<std::string_view, StoppedViewText>, 4> kTexts{{
    {"en",
     {"The view stopped working again right after it was restarted.",
      "Your open tracks and their undo history are kept while this window stays open.", "Restart the view"}},
    {"de",
     {"Die Ansicht ist direkt nach ihrem Neustart erneut ausgefallen.",
      "Deine geöffneten Tracks und ihr Rückgängig-Verlauf bleiben erhalten, solange dieses Fenster geöffnet ist.",
      "Ansicht neu starten"}},
    {"es",
     {"La vista dejó de funcionar de nuevo justo después de reiniciarse.",
      "Tus tracks abiertos y su historial de deshacer se conservan mientras esta ventana siga abierta.",
      "Reiniciar la vista"}},
    {"fr",
     {"L’affichage s’est de nouveau arrêté juste après son redémarrage.",
      "Vos traces ouvertes et leur historique d’annulation sont conservés tant que cette fenêtre reste ouverte.",
      "Redémarrer l’affichage"}},
}};

// The match is exact and case-sensitive; null means that the caller must go on to its next
// candidate.
const std::pair<std::string_view, StoppedViewText>* find_language(std::string_view code) {
  for (const auto& entry : kTexts) {
    if (entry.first == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view window_language(std::string_view stored_json, std::string_view posix_locale) {
  // A stored language is a JSON string of two letters: its quotes are all there is to strip.
  if (stored_json.size() == 4 && stored_json.front() == '"' && stored_json.back() == '"') {
    // Returns the table's own code and not a piece of `stored_json`, because the overload below
    // passes a local string that is gone once it returns.
    if (const auto* found = find_language(stored_json.substr(1, 2))) return found->first;
  }
  const std::string tag = bcp47_from_posix_locale(posix_locale);
  // A tag such as "de-DE" is cut to "de"; without a hyphen, find() gives npos and substr() keeps
  // the whole tag.
  if (const auto* found = find_language(std::string_view(tag).substr(0, tag.find('-')))) return found->first;
  return kTexts[0].first;
}

std::string_view window_language(const FolderInputs& folders, std::string_view posix_locale) {
  std::string stored;
  // No folder, no readable file or no such key each leave `stored` empty, which fails the
  // four-character test and lets the locale decide.
  if (auto dir = resolve_base_directory(BaseDirectory::AppData, folders)) {
    // The settings' language is the first of the settings an import takes over.
    const LegacySetting& language = kLegacySettings[0];
    if (auto store = JsonStore::load(join_path(*dir, language.file))) {
      if (auto value = (*store)->get(language.key)) stored = std::move(*value);
    }
  }
  return window_language(stored, posix_locale);
}

const StoppedViewText& stopped_view_text(std::string_view language) {
  const auto* found = find_language(language);
  return (found != nullptr ? found : &kTexts[0])->second;
}

}  // namespace km::shell
