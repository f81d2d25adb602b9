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
  try {
    const store = await loadStore(SETTINGS_STORE);
    const stored = await store.get<unknown>(LANGUAGE_KEY);
    if (isLanguage(stored)) return stored;
  } catch {
    // An unreadable settings file leaves the choice to the system.
  }
  try {
    const tag = await locale();
    const base = tag?.split('-')[0];
    if (isLanguage(base)) return base;
  } catch {
    // No locale either: English.
  }
  return 'en';
}
