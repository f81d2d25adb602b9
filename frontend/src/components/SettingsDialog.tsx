import { useEffect, useRef, useState, type MouseEvent, type PointerEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { analytics } from '@/lib/analytics';
import { commands } from '@/lib/nativeCommands';
import { storeLanguage } from '@/lib/startLanguage';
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

/** True while the component is mounted: work that outlives the dialog leaves its state alone. */
function useMounted(): RefObject<boolean> {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/**
 * Escape closes, and so does a click that both starts and ends on the backdrop: a press inside the
 * card (or the language list) released outside it does not.
 */
function useDismissal(onClose: () => void) {
  const pressedOnBackdrop = useRef(false);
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
  return {
    onPointerDown: (event: PointerEvent) => {
      pressedOnBackdrop.current = event.target === event.currentTarget;
    },
    onClick: (event: MouseEvent) => {
      if (pressedOnBackdrop.current && event.target === event.currentTarget) onClose();
      pressedOnBackdrop.current = false;
    },
  };
}

function LanguageSection({ disabled }: { disabled: boolean }) {
  const { t, i18n } = useTranslation();
  const trigger = useRef<HTMLButtonElement>(null);
  useEffect(() => trigger.current?.focus(), []);

  const pickLanguage = async (code: Language) => {
    await i18n.changeLanguage(code);
    try {
      await storeLanguage(code);
    } catch {
      toast.error(i18n.t('settings.language.errors.persist_failed'));
    }
  };
  const current = languageOptions.some((o) => o.code === i18n.resolvedLanguage) ? i18n.resolvedLanguage : 'en';

  return (
    <div className="flex flex-col gap-2">
      <label htmlFor="settings-language-select" className="text-sm font-medium">
        {t('settings.language.label')}
      </label>
      <Select value={current} onValueChange={(code) => void pickLanguage(code as Language)} disabled={disabled}>
        <SelectTrigger id="settings-language-select" ref={trigger} className="w-full">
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
  );
}

/** The stored consent, once read, and its change; a failed save leaves analytics off. */
function useConsent() {
  const mounted = useMounted();
  const [on, setOn] = useState(false);
  const [busy, setBusy] = useState(true);
  const [saveFailed, setSaveFailed] = useState(false);

  useEffect(() => {
    void pendingConsentWrite
      .then(() => analytics.getConsent())
      .then((consent) => {
        if (!mounted.current) return;
        setOn(consent === 'granted');
        setBusy(false);
      });
  }, [mounted]);

  const save = (wanted: boolean) => {
    setBusy(true);
    setSaveFailed(false);
    const write = analytics.setConsent(wanted ? 'granted' : 'denied');
    pendingConsentWrite = write.catch(() => {});
    write
      .then(
        () => {
          if (mounted.current) setOn(wanted);
        },
        () => {
          if (!mounted.current) return;
          setOn(false);
          setSaveFailed(true);
        },
      )
      .finally(() => {
        if (mounted.current) setBusy(false);
      });
  };
  return { on, busy, saveFailed, save };
}

function AnalyticsSection({ disabled }: { disabled: boolean }) {
  const { t } = useTranslation();
  const consent = useConsent();
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <Checkbox
          id="settings-analytics"
          data-testid="settings-analytics-toggle"
          aria-describedby="settings-analytics-description"
          checked={consent.on}
          disabled={consent.busy || disabled}
          onCheckedChange={(checked) => consent.save(checked === true)}
        />
        <label htmlFor="settings-analytics" className="text-sm font-medium">
          {t('settings.analytics.label')}
        </label>
      </div>
      <p id="settings-analytics-description" className="text-sm text-muted-foreground">
        {t('settings.analytics.description')}
      </p>
      {consent.saveFailed && (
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
            disabled={consent.busy || disabled}
            onClick={() => consent.save(false)}
          >
            {t('settings.analytics.retry')}
          </Button>
        </div>
      )}
    </div>
  );
}

interface ImportSectionProps {
  importing: boolean;
  setImporting: (importing: boolean) => void;
}

function ImportSection({ importing, setImporting }: ImportSectionProps) {
  const { t, i18n } = useTranslation();
  const mounted = useMounted();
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
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm text-muted-foreground">{t('storage.migration_description')}</p>
      <Button variant="outline" className="self-start" disabled={importing} onClick={() => void importSettings()}>
        {t('storage.migrate')}
      </Button>
    </div>
  );
}

export interface SettingsDialogProps {
  onClose: () => void;
}

export function SettingsDialog({ onClose }: SettingsDialogProps) {
  const { t } = useTranslation();
  const [importing, setImporting] = useState(false);
  const dismissal = useDismissal(onClose);

  // The card never outgrows the window: its title and Close stay in view and the settings between
  // them scroll (the margin inside the scrolling part leaves room for the focus rings).
  return (
    <div
      data-testid="settings-backdrop"
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4 animate-in fade-in-0 duration-300"
      {...dismissal}
    >
      <div
        data-testid="settings-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        className="flex max-h-full w-full max-w-sm flex-col gap-6 rounded-xl border bg-card p-8 text-card-foreground shadow-lg animate-in zoom-in-95 duration-300"
      >
        <h2 id="settings-title" className="shrink-0 text-2xl font-semibold">
          {t('settings.title')}
        </h2>
        <div className="-m-1 flex min-h-0 flex-col gap-6 overflow-y-auto p-1">
          <LanguageSection disabled={importing} />
          <AnalyticsSection disabled={importing} />
          <ImportSection importing={importing} setImporting={setImporting} />
        </div>
        <div className="flex shrink-0 justify-end">
          <Button size="lg" className="w-32" onClick={onClose}>
            {t('common.close')}
          </Button>
        </div>
      </div>
    </div>
  );
}
