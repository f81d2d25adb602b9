import { useEffect, useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { analytics } from '@/lib/analytics';
import { commands } from '@/lib/nativeCommands';
import { loadStore } from '@/lib/platform/store';
import { LANGUAGE_KEY, SETTINGS_STORE } from '@/lib/startLanguage';
import type { Language } from '@/translations';

/** Each language in its own words, the same in every interface language. */
export const languageOptions: readonly { code: Language; name: string }[] = [
  { code: 'de', name: 'Deutsch' },
  { code: 'en', name: 'English' },
  { code: 'es', name: 'Español' },
  { code: 'fr', name: 'Français' },
];

// The last consent change started from any settings dialog, failure swallowed. It outlives the
// dialog, so a dialog opened while a save still runs shows the consent that save leaves behind.
let pendingConsentWrite: Promise<void> = Promise.resolve();

export interface SettingsDialogProps {
  onClose: () => void;
}

export function SettingsDialog({ onClose }: SettingsDialogProps) {
  const { t, i18n } = useTranslation();
  const [analyticsOn, setAnalyticsOn] = useState(false);
  const [consentBusy, setConsentBusy] = useState(true);
  const [consentSaveFailed, setConsentSaveFailed] = useState(false);
  const [importing, setImporting] = useState(false);
  // Work that outlives the dialog still ends (and toasts), but leaves its state alone.
  const mounted = useRef(false);
  const languageSelect = useRef<HTMLButtonElement>(null);
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    mounted.current = true;
    languageSelect.current?.focus();
    void pendingConsentWrite
      .then(() => analytics.getConsent())
      .then((consent) => {
        if (!mounted.current) return;
        setAnalyticsOn(consent === 'granted');
        setConsentBusy(false);
      });
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // An open language list takes its own Escape (and marks it handled); the next one closes.
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

  const pickLanguage = async (code: string) => {
    await i18n.changeLanguage(code);
    try {
      const store = await loadStore(SETTINGS_STORE);
      await store.set(LANGUAGE_KEY, code);
      await store.save();
    } catch {
      toast.error(i18n.t('settings.language.errors.persist_failed'));
    }
  };

  const saveConsent = (wanted: boolean) => {
    setConsentBusy(true);
    setConsentSaveFailed(false);
    const write = analytics.setConsent(wanted ? 'granted' : 'denied');
    pendingConsentWrite = write.catch(() => {});
    write.then(
      () => {
        if (mounted.current) setAnalyticsOn(wanted);
      },
      () => {
        if (!mounted.current) return;
        setAnalyticsOn(false);
        setConsentSaveFailed(true);
      },
    ).finally(() => {
      if (mounted.current) setConsentBusy(false);
    });
  };

  const importSettings = async () => {
    setImporting(true);
    try {
      const result = await commands.migrateDirectData();
      // The native message is left out: the user can act only on the folder they picked.
      if (result.status === 'error') toast.error(i18n.t('storage.migration_failed'));
      else if (result.data !== null) toast.success(i18n.t('storage.migration_done', { count: result.data }));
    } catch {
      toast.error(i18n.t('storage.migration_failed'));
    } finally {
      if (mounted.current) setImporting(false);
    }
  };

  // Only a click that both starts and ends on the backdrop closes: a press inside the card (or the
  // language list) released outside it does not.
  const onBackdropDown = (event: PointerEvent) => {
    pressedOnBackdrop.current = event.target === event.currentTarget;
  };
  const onBackdropClick = (event: MouseEvent) => {
    if (pressedOnBackdrop.current && event.target === event.currentTarget) onClose();
    pressedOnBackdrop.current = false;
  };

  const current = languageOptions.some((o) => o.code === i18n.resolvedLanguage) ? i18n.resolvedLanguage : 'en';

  return (
    <div
      data-testid="settings-backdrop"
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4 animate-in fade-in-0 duration-300"
      onPointerDown={onBackdropDown}
      onClick={onBackdropClick}
    >
      <div
        data-testid="settings-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        className="flex w-full max-w-sm flex-col gap-6 rounded-xl border bg-card p-8 text-card-foreground shadow-lg animate-in zoom-in-95 duration-300"
      >
        <h2 id="settings-title" className="text-2xl font-semibold">
          {t('settings.title')}
        </h2>

        <div className="flex flex-col gap-2">
          <label htmlFor="settings-language-select" className="text-sm font-medium">
            {t('settings.language.label')}
          </label>
          <Select value={current} onValueChange={(code) => void pickLanguage(code)} disabled={importing}>
            <SelectTrigger id="settings-language-select" ref={languageSelect} className="w-full">
              <SelectValue />
            </SelectTrigger>
            <SelectContent position="popper" side="bottom">
              {languageOptions.map((option) => (
                <SelectItem key={option.code} value={option.code}>
                  {option.name}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>

        <div className="flex flex-col gap-2">
          <div className="flex items-center gap-2">
            <Checkbox
              id="settings-analytics"
              data-testid="settings-analytics-toggle"
              aria-describedby="settings-analytics-description"
              checked={analyticsOn}
              disabled={consentBusy || importing}
              onCheckedChange={(checked) => saveConsent(checked === true)}
            />
            <label htmlFor="settings-analytics" className="text-sm font-medium">
              {t('settings.analytics.label')}
            </label>
          </div>
          <p id="settings-analytics-description" className="text-sm text-muted-foreground">
            {t('settings.analytics.description')}
          </p>
          {consentSaveFailed && (
            <div
              role="alert"
              className="flex flex-col gap-2 rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive"
            >
              <p>{t('settings.analytics.persist_failed')}</p>
              <Button
                variant="outline"
                size="sm"
                data-testid="settings-analytics-retry"
                className="self-start"
                disabled={consentBusy || importing}
                onClick={() => saveConsent(false)}
              >
                {t('settings.analytics.retry')}
              </Button>
            </div>
          )}
        </div>

        <div className="flex flex-col gap-2">
          <p className="text-sm text-muted-foreground">{t('storage.migration_description')}</p>
          <Button variant="outline" className="self-start" disabled={importing} onClick={() => void importSettings()}>
            {t('storage.migrate')}
          </Button>
        </div>

        <div className="flex justify-end">
          <Button size="lg" className="w-32" onClick={onClose}>
            {t('common.close')}
          </Button>
        </div>
      </div>
    </div>
  );
}
