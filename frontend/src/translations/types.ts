import type { en } from "./en";

/** The shape of a table with every text widened to string: the English table's keys, any words. */
type Widen<T> = { readonly [K in keyof T]: T[K] extends string ? string : Widen<T[K]> };

/** Every language's table has exactly the English keys; a missing or extra key fails to compile. */
export type TranslationTable = Widen<typeof en>;

type Leaves<T, Prefix extends string = ""> = {
  [K in keyof T & string]: T[K] extends string ? `${Prefix}${K}` : Leaves<T[K], `${Prefix}${K}.`>;
}[keyof T & string];

type PluralStem<Key> = Key extends `${infer Stem}_${"zero" | "one" | "two" | "few" | "many" | "other"}`
  ? Stem
  : never;

type LeafKey = Leaves<typeof en>;

/**
 * A text of the English table by its dot path. A counted text is named either by one of its
 * forms or by the stem the forms share, which i18next resolves with the count.
 */
export type TranslationKey = LeafKey | PluralStem<LeafKey>;
