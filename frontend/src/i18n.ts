import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { languages, resources, type TranslationTable } from '@/translations';

// Every `t` of the page, from the hook or from an instance, takes only the English table's keys:
// a wrong key fails to compile, and every text comes back as a plain string.
declare module 'i18next' {
  interface CustomTypeOptions {
    defaultNS: 'translation';
    resources: { translation: TranslationTable };
    returnNull: false;
  }
}

/** The page's one translation instance; it starts in English until the start language is chosen. */
export const i18n = i18next.createInstance();

export const i18nReady = i18n.use(initReactI18next).init({
  lng: 'en',
  fallbackLng: 'en',
  supportedLngs: [...languages],
  resources,
  // React escapes what it renders; anything bound for a markup-taking API goes through
  // lib/safeText instead.
  interpolation: { escapeValue: false },
  returnNull: false,
});
