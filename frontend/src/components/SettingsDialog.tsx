import { useEffect, useRef, useState, type MouseEvent, type PointerEvent, type RefObject } from 'react';
import * as DialogPrimitive from '@radix-ui/react-dialog';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { analytics } from '@/lib/analytics';
import { keepOpenOnToast, useReturnFocus } from '@/hooks/useReturnFocus';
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
 * A click that both starts and ends on the backdrop closes: a press inside the card (or the
 * language list) released outside it does not. Escape is the dialog's own.
 */
function useBackdropClick(onClose: () => void) {
  const pressedOnBackdrop = useRef(false);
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

function LanguageSection({ disabled, trigger }: { disabled: boolean; trigger: RefObject<HTMLButtonElement | null> }) {
  const { t, i18n } = useTranslation();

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

/**
 * The stored consent, once read, and its change; a failed save leaves analytics off. `reading`
 * lasts until the stored consent is known, `saving` while a change started here is saved: the
 * control that started it stays focused meanwhile, so it is held inert rather than disabled.
 */
function useConsent() {
  const mounted = useMounted();
  const [on, setOn] = useState(false);
  const [reading, setReading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);

  useEffect(() => {
    void pendingConsentWrite
      .then(() => analytics.getConsent())
      .then((consent) => {
        if (!mounted.current) return;
        setOn(consent === 'granted');
        setReading(false);
      });
  }, [mounted]);

  const save = (wanted: boolean) => {
    if (reading || saving) return;
    setSaving(true);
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
        if (mounted.current) setSaving(false);
      });
  };
  return { on, reading, saving, saveFailed, save };
}

function AnalyticsSection({ disabled }: { disabled: boolean }) {
  const { t } = useTranslation();
  const consent = useConsent();
  const box = useRef<HTMLButtonElement>(null);
  const retryFocused = useRef(false);
  // A retry that saves removes the alert and its button: the focus it had goes to the box.
  useEffect(() => {
    if (consent.saveFailed || !retryFocused.current) return;
    retryFocused.current = false;
    box.current?.focus();
  }, [consent.saveFailed]);
  const inert = consent.saving || disabled;
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <Checkbox
          ref={box}
          id="settings-analytics"
          data-testid="settings-analytics-toggle"
          aria-describedby="settings-analytics-description"
          checked={consent.on}
          disabled={consent.reading || disabled}
          aria-disabled={consent.saving || undefined}
          className={consent.saving ? 'cursor-not-allowed opacity-50' : undefined}
          onCheckedChange={(checked) => !inert && consent.save(checked === true)}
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
            className={consent.saving ? 'self-start cursor-not-allowed opacity-50' : 'self-start'}
            disabled={consent.reading || disabled}
            aria-disabled={consent.saving || undefined}
            onClick={(event) => {
              if (inert) return;
              retryFocused.current = document.activeElement === event.currentTarget;
              consent.save(false);
            }}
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
      else if (result.data === 0) toast.info(i18n.t('storage.migration_nothing'));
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
      <Button
        variant="outline"
        className={importing ? 'self-start cursor-not-allowed opacity-50' : 'self-start'}
        aria-disabled={importing || undefined}
        onClick={() => !importing && void importSettings()}
      >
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
  const backdrop = useBackdropClick(onClose);
  const focus = useReturnFocus();
  const languageTrigger = useRef<HTMLButtonElement>(null);

  // The card never outgrows the window: its title and Close stay in view and the settings between
  // them scroll (the margin inside the scrolling part leaves room for the focus rings). The card
  // sits inside the backdrop, so only a click on the backdrop itself closes: the dialog's own
  // outside press would close on a press that ends in the card, or on a toast.
  return (
    <DialogPrimitive.Root open onOpenChange={(open) => !open && onClose()}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay
          data-testid="settings-backdrop"
          className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4 animate-in fade-in-0 duration-300"
          {...backdrop}
        >
          <DialogPrimitive.Content
            data-testid="settings-card"
            data-modal-view=""
            aria-describedby={undefined}
            onOpenAutoFocus={(event) => {
              focus.onOpenAutoFocus();
              event.preventDefault();
              languageTrigger.current?.focus();
            }}
            onCloseAutoFocus={focus.onCloseAutoFocus}
            onPointerDownOutside={(event) => event.preventDefault()}
            onInteractOutside={keepOpenOnToast}
            className="flex max-h-full w-full max-w-sm flex-col gap-6 rounded-xl border bg-card p-8 text-card-foreground shadow-lg outline-none animate-in zoom-in-95 duration-300"
          >
            <DialogPrimitive.Title id="settings-title" className="shrink-0 text-2xl font-semibold">
              {t('settings.title')}
            </DialogPrimitive.Title>
            <div className="-m-1 flex min-h-0 flex-col gap-6 overflow-y-auto p-1">
              <LanguageSection disabled={importing} trigger={languageTrigger} />
              <AnalyticsSection disabled={importing} />
              <ImportSection importing={importing} setImporting={setImporting} />
            </div>
            <div className="flex shrink-0 justify-end">
              <Button size="lg" className="w-32" onClick={onClose}>
                {t('common.close')}
              </Button>
            </div>
          </DialogPrimitive.Content>
        </DialogPrimitive.Overlay>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
