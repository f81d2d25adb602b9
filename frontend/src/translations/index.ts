import { de } from "./de";
import { en } from "./en";
import { es } from "./es";
import { fr } from "./fr";
import type { TranslationTable } from "./types";

export type { TranslationKey, TranslationTable } from "./types";

export const languages = ["en", "de", "fr", "es"] as const;
export type Language = (typeof languages)[number];

export const tables: { readonly [L in Language]: TranslationTable } = { en, de, fr, es };

type TextTree = { readonly [name: string]: string | TextTree };

const OTHER_SUFFIX = "_other";

// The tables give each counted text as a "_one"/"_other" pair. CLDR also has categories beyond
// those two (French and Spanish put 1000000, 2000000, ... in "many"); a key for such a category is
// missing from the table, and i18next would then show the English text. The "_other" text stands
// in for every category of the language that the table leaves out.
function withEveryPluralCategory(language: Language, table: TranslationTable): TranslationTable {
  const missing = new Intl.PluralRules(language)
    .resolvedOptions()
    .pluralCategories.filter((category) => category !== "one" && category !== "other");
  if (missing.length === 0) return table;
  const complete = (group: TextTree): TextTree => {
    const out: Record<string, string | TextTree> = {};
    for (const [name, value] of Object.entries(group)) {
      if (typeof value !== "string") {
        out[name] = complete(value);
        continue;
      }
      out[name] = value;
      if (!name.endsWith(OTHER_SUFFIX)) continue;
      const stem = name.slice(0, -OTHER_SUFFIX.length);
      for (const category of missing) {
        const key = `${stem}_${category}`;
        if (!(key in group)) out[key] = value;
      }
    }
    return out;
  };
  return complete(table) as unknown as TranslationTable;
}

function resource(language: Language) {
  return { translation: withEveryPluralCategory(language, tables[language]) };
}

/** The four tables as i18next resources, each under the one namespace "translation". */
export const resources = {
  en: resource("en"),
  de: resource("de"),
  fr: resource("fr"),
  es: resource("es"),
} as const;

export { de, en, es, fr };
export {
  activityTypeKey,
  channelKey,
  gradientChannelKey,
  helpCardKey,
  helpCardStepKey,
  tourStepKey,
  type HelpToolId,
  type TourStepName,
} from "./keys";
