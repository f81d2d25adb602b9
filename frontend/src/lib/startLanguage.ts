import { loadStore } from '@/lib/platform/store';
import { locale } from '@/lib/platform/os';
import { languages, type Language } from '@/translations';

export const SETTINGS_STORE = 'settings.json';
export const LANGUAGE_KEY = 'language';

function isLanguage(value: unknown): value is Language {
  return typeof value === 'string' && (languages as readonly string[]).includes(value);
}

/**
 * The language the page starts in: the one the user picked in the settings, else the system's if
 * it is one of ours, else English. Only reads: a language taken from the system is not stored.
 */
export async function chooseStartLanguage(): Promise<Language> {
  // Asked at once beside the settings, so a first start does not wait for two answers in turn.
  const system = systemLanguage();
  try {
    const store = await loadStore(SETTINGS_STORE);
    const stored = await store.get<unknown>(LANGUAGE_KEY);
    if (isLanguage(stored)) return stored;
  } catch {
    // An unreadable settings file leaves the choice to the system.
  }
  return (await system) ?? 'en';
}

/** The system's language if it is one of ours; null otherwise, also when the locale is unknown. */
async function systemLanguage(): Promise<Language | null> {
  try {
    const base = (await locale())?.split('-')[0];
    return isLanguage(base) ? base : null;
  } catch {
    return null;
  }
}

// Language saves run one after another, so a failed one puts back what the one before it left.
let languageWrites: Promise<void> = Promise.resolve();

/**
 * Stores the language for the next start. A save that fails leaves the store as the file has it:
 * the shell would otherwise keep the value in memory and write it with the next save of any
 * setting, though the user was told the language holds for this session only.
 */
export function storeLanguage(code: Language): Promise<void> {
  const write = languageWrites.then(async () => {
    const store = await loadStore(SETTINGS_STORE);
    const before = await store.get<unknown>(LANGUAGE_KEY);
    try {
      await store.set(LANGUAGE_KEY, code);
      await store.save();
    } catch (failure) {
      await (before === undefined ? store.delete(LANGUAGE_KEY) : store.set(LANGUAGE_KEY, before)).catch(() => {});
      throw failure;
    }
  });
  languageWrites = write.catch(() => {});
  return write;
}
