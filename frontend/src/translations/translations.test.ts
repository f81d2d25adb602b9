import { createInstance } from "i18next";
import { describe, expect, it } from "vitest";
import { languages, resources, tables, type Language, type TranslationKey } from "./index";

type Tree = { readonly [name: string]: string | Tree };

function flatten(group: Tree, prefix = ""): [string, string][] {
  return Object.entries(group).flatMap(([name, value]): [string, string][] =>
    typeof value === "string" ? [[prefix + name, value]] : flatten(value, `${prefix}${name}.`),
  );
}

const flat = Object.fromEntries(
  languages.map((language) => [language, new Map(flatten(tables[language] as Tree))]),
) as Record<Language, Map<string, string>>;
const englishKeys = [...flat.en.keys()];
const translated = languages.filter((language) => language !== "en");

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

async function translator(language: Language) {
  const i18n = createInstance();
  await i18n.init({
    lng: language,
    fallbackLng: "en",
    resources,
    interpolation: { escapeValue: false },
  });
  return i18n.t;
}

describe("translation tables", () => {
  it("have the same 255 keys in the same order, in 16 sections", () => {
    expect(englishKeys).toHaveLength(255);
    for (const language of translated) expect([...flat[language].keys()]).toEqual(englishKeys);

    const sections = new Map<string, number>();
    for (const key of englishKeys) {
      const section = key.slice(0, key.indexOf("."));
      sections.set(section, (sections.get(section) ?? 0) + 1);
    }
    expect(Object.fromEntries(sections)).toEqual({
      storage: 11, common: 4, sidebar: 7, settings: 7, empty_state: 3, main: 3, stats: 5,
      metadata: 35, charts: 8, map: 10, editing: 53, merge: 15, export: 8, import: 4,
      onboarding: 23, help: 59,
    });
    expect([...sections.keys()]).toEqual([
      "storage", "common", "sidebar", "settings", "empty_state", "main", "stats", "metadata",
      "charts", "map", "editing", "merge", "export", "import", "onboarding", "help",
    ]);
  });

  it("give every text a non-empty translation with the English placeholders", () => {
    const withPlaceholders = Object.fromEntries(
      englishKeys.filter((key) => placeholders(flat.en.get(key)!).length > 0)
        .map((key) => [key, placeholders(flat.en.get(key)!).join(",")]),
    );
    expect(withPlaceholders).toEqual({
      "storage.migration_done_one": "count",
      "storage.migration_done_other": "count",
      "storage.unreadable_title": "file",
      "storage.unreadable_detail": "path",
      "metadata.success.shifted": "seconds",
      "map.gradient_tooltip": "channel",
      "editing.toolbar.undo_with": "action",
      "editing.toolbar.redo_with": "action",
      "editing.toolbar.help_for": "label",
      "editing.selection_stats.points_marked_one": "count",
      "editing.selection_stats.points_marked_other": "count",
      "editing.selection_stats.remove_first": "count",
      "editing.selection_stats.remove_last": "count",
      "editing.selection_stats.remove_middle": "count",
      "editing.selection_stats.split_summary": "p1,p2",
      "editing.spike_detection.max_speed": "kmh",
      "editing.spike_detection.selected_summary_one": "count",
      "editing.spike_detection.selected_summary_other": "count",
      "editing.toasts.points_removed_one": "count",
      "editing.toasts.points_removed_other": "count",
      "editing.toasts.spikes_removed_one": "count",
      "editing.toasts.spikes_removed_other": "count",
      "merge.primary_summary": "channels",
      "merge.secondary_summary": "channels",
      "export.toasts.warning_repeated": "count",
      "export.toasts.more_warnings": "count",
      "import.toasts.skipped_records": "count",
      "import.toasts.name_not_utf8": "name",
    });
    for (const language of translated) {
      for (const [key, english] of flat.en) {
        const text = flat[language].get(key)!;
        expect(text.trim(), `${language} ${key}`).not.toBe("");
        expect(placeholders(text), `${language} ${key}`).toEqual(placeholders(english));
        // a placeholder with a typo in its braces would be shown to the user as written
        expect(text.replace(/\{\{\w+\}\}/g, ""), `${language} ${key}`).not.toMatch(/[{}]/);
      }
    }
  });

  it("hold exactly the five plural pairs, complete in every language", () => {
    for (const language of languages) {
      const keys = [...flat[language].keys()];
      const stems = (suffix: string) => keys.filter((k) => k.endsWith(suffix)).map((k) => k.slice(0, -suffix.length));
      expect(stems("_one"), language).toEqual([
        "storage.migration_done",
        "editing.selection_stats.points_marked",
        "editing.spike_detection.selected_summary",
        "editing.toasts.points_removed",
        "editing.toasts.spikes_removed",
      ]);
      expect(stems("_other"), language).toEqual(stems("_one"));
    }
  });

  it("keep the fixed texts of the translated rows", () => {
    const rows: [string, string, string, string][] = [
      ["map.gradient_channels.elevation_short", "Höhe", "Alt.", "Alt."],
      ["map.gradient_channels.heart_rate_short", "HF", "FC", "FC"],
      ["map.gradient_channels.power_short", "Leist.", "Puiss.", "Pot."],
      ["map.gradient_channels.cadence_short", "TF", "Cad.", "Cad."],
      ["map.gradient_channels.speed_short", "Geschw.", "Vit.", "Vel."],
      ["map.gradient_channels.temperature_short", "Temp.", "Temp.", "Temp."],
      ["charts.avg", "Ø", "Moy.", "Med."],
      ["editing.selection_stats.points_unit", "Pkt.", "pts", "pts"],
      ["editing.toolbar.undo_with", "Rückgängig: {{action}}", "Annuler : {{action}}", "Deshacer: {{action}}"],
      ["editing.toasts.points_removed_one", "{{count}} Punkt entfernt", "{{count}} point supprimé", "{{count}} punto eliminado"],
      ["editing.toasts.points_removed_other", "{{count}} Punkte entfernt", "{{count}} points supprimés", "{{count}} puntos eliminados"],
      ["export.toasts.open_finder", "Im Finder öffnen", "Ouvrir dans le Finder", "Abrir en el Finder"],
      ["onboarding.welcome.title", "Willkommen bei Kestrimondal", "Bienvenue dans Kestrimondal", "Te damos la bienvenida a Kestrimondal"],
    ];
    for (const [key, de, fr, es] of rows) {
      expect([flat.de.get(key), flat.fr.get(key), flat.es.get(key)], key).toEqual([de, fr, es]);
    }
  });

  it("keep product names, formats and keys, with Strg+Z in German", () => {
    const kept = ["Kestrimondal", "com.kestrimondal.desktop", "GPX", "FIT", "GPS", "Strava", "Garmin", "Finder", "Mac", "Cmd+Z", "F1"];
    for (const [key, english] of flat.en) {
      for (const name of kept.filter((n) => new RegExp(`\\b${n.replace(/[.+]/g, "\\$&")}\\b`).test(english))) {
        for (const language of translated) expect(flat[language].get(key), `${language} ${key}`).toContain(name);
      }
      if (english.includes("Ctrl+Z")) {
        expect(flat.de.get(key), key).toContain("Strg+Z");
        expect(flat.fr.get(key), key).toContain("Ctrl+Z");
        expect(flat.es.get(key), key).toContain("Ctrl+Z");
      }
    }
    expect([...flat.de.values()].filter((text) => text.includes("Ctrl"))).toEqual([]);
  });

  it("quote button and tool names in each language's marks, as the buttons are labelled", () => {
    const marks: Record<Exclude<Language, "en">, RegExp> = {
      de: /„([^„“«»]+)“/g,
      fr: /« ([^„“«»]+) »/g,
      es: /«([^„“«» ][^„“«»]*[^„“«» ])»/g,
    };
    const quotedNames = (language: Exclude<Language, "en">, text: string) => [...text.matchAll(marks[language])].map((m) => m[1]);

    for (const [key, english] of flat.en) expect(english, key).not.toMatch(/["„“«»]/);
    for (const language of ["de", "fr", "es"] as const) {
      for (const [key, text] of flat[language]) {
        // every quote mark belongs to a well-formed pair of this language's kind
        expect(text.replace(marks[language], ""), `${language} ${key}`).not.toMatch(/["„“«»]/);
      }
    }

    const named: [string, string[]][] = [
      ["storage.reselect_error", ["sidebar.import"]],
      ["editing.spike_detection.empty_prompt", ["editing.spike_detection.detect_button"]],
      ["onboarding.steps.spike_interactive.description", ["editing.toolbar.spike_detection"]],
      ["onboarding.steps.export.description", ["export.button"]],
      ["help.tools.trim-start.steps.1", ["editing.toolbar.trim_start"]],
      ["help.tools.trim-start.steps.4", ["common.apply", "common.cancel"]],
      ["help.tools.trim-end.description", ["editing.toolbar.trim_start"]],
      ["help.tools.trim-end.steps.1", ["editing.toolbar.trim_end"]],
      ["help.tools.trim-end.steps.4", ["common.apply", "common.cancel"]],
      ["help.tools.trim-end.tip", ["editing.toolbar.trim_start"]],
      ["help.tools.crop.steps.1", ["editing.toolbar.crop"]],
      ["help.tools.crop.steps.5", ["common.apply", "common.cancel"]],
      ["help.tools.split.steps.1", ["editing.toolbar.split"]],
      ["help.tools.split.steps.4", ["common.apply"]],
      ["help.tools.remove-points.description", ["common.apply"]],
      ["help.tools.remove-points.steps.1", ["editing.toolbar.remove_points"]],
      ["help.tools.remove-points.steps.4", ["common.apply", "common.cancel"]],
      ["help.tools.remove-points.tip", ["editing.toolbar.spike_detection"]],
      ["help.tools.spike-detection.steps.1", ["editing.toolbar.spike_detection"]],
      ["help.tools.merge.description", ["editing.toolbar.merge"]],
      ["help.tools.merge.steps.1", ["editing.toolbar.merge"]],
      ["help.tools.merge.steps.4", ["common.apply", "common.cancel"]],
      ["help.tools.export.steps.1", ["export.button"]],
    ];
    for (const language of ["de", "fr", "es"] as const) {
      for (const [key, labels] of named) {
        const names = quotedNames(language, flat[language].get(key)!);
        for (const label of labels) expect(names, `${language} ${key}`).toContain(flat[language].get(label));
      }
    }
    for (const key of englishKeys) {
      const counts = (["de", "fr", "es"] as const).map((language) => quotedNames(language, flat[language].get(key)!).length);
      expect(new Set(counts).size, `quoted names of ${key}: ${counts}`).toBe(1);
    }
  });
});

describe("looking texts up", () => {
  it("picks plural forms by each language's rule, French taking the singular for 0", async () => {
    const cases: [Language, number, string][] = [
      ["en", 0, "Removed 0 points"],
      ["en", 1, "Removed 1 point"],
      ["en", 2, "Removed 2 points"],
      ["de", 0, "0 Punkte entfernt"],
      ["de", 1, "1 Punkt entfernt"],
      ["fr", 0, "0 point supprimé"],
      ["fr", 1, "1 point supprimé"],
      ["fr", 2, "2 points supprimés"],
      ["es", 0, "0 puntos eliminados"],
      ["es", 1, "1 punto eliminado"],
      // CLDR's "many" of French and Spanish: the table's other form, never the English text
      ["fr", 1000000, "1000000 points supprimés"],
      ["es", 2000000, "2000000 puntos eliminados"],
    ];
    for (const [language, count, text] of cases) {
      const t = await translator(language);
      expect(t("editing.toasts.points_removed", { count }), `${language} ${count}`).toBe(text);
    }
  });

  it("gives every plural pair a text for every count in every language", async () => {
    const stems = englishKeys.filter((k) => k.endsWith("_one")).map((k) => k.slice(0, -"_one".length));
    for (const language of languages) {
      const t = await translator(language);
      for (const stem of stems) {
        const other = flat[language].get(`${stem}_other`)!;
        const one = flat[language].get(`${stem}_one`)!;
        for (const count of [0, 1, 2, 5, 21, 101, 1000000, 1e7]) {
          expect([one, other].map((s) => s.replace("{{count}}", String(count)))).toContain(t(stem as TranslationKey, { count }));
        }
      }
    }
  });

  it("fills values in as they are, with one form for counts outside the pairs", async () => {
    const t = await translator("en");
    expect(t("storage.migration_done", { count: 1 })).toBe("Restored 1 setting. Save your work and restart to apply it.");
    expect(t("storage.migration_done", { count: 3 })).toBe("Restored 3 settings. Save your work and restart to apply them.");
    expect(t("editing.selection_stats.remove_first", { count: 1 })).toBe("Remove first 1 points");
    expect(t("editing.selection_stats.split_summary", { p1: 10, p2: 5 })).toBe("Part 1: 10 pts | Part 2: 5 pts");
    expect(t("merge.primary_summary", { channels: "<b>HR</b> & Power" })).toBe("Primary: <b>HR</b> & Power");
    const de = await translator("de");
    expect(de("storage.migration_done", { count: 1 })).toBe(
      "1 Einstellung wiederhergestellt. Speichere deine Arbeit und starte neu, um sie zu übernehmen.",
    );
    expect(de("editing.selection_stats.split_summary", { p1: 10, p2: 5 })).toBe("Teil 1: 10 Pkt. | Teil 2: 5 Pkt.");
  });
});
