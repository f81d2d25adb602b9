import { useEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { PlayIcon } from 'lucide-react';
import { HelpCard } from '@/components/HelpCard';
import { Button } from '@/components/ui/button';
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from '@/components/ui/sheet';
import { keepOpenOnToast, useReturnFocus } from '@/hooks/useReturnFocus';
import { buildHelpCards, helpCardElementId } from '@/lib/helpCards';
import { useOnboardingStore } from '@/stores/useOnboardingStore';

/** How long after opening the panel scrolls to a tool's card, so the sheet has slid in first. */
export const HELP_SCROLL_DELAY_MS = 300;

/** Brings back the welcome dialog; the tour starts only if the user picks it there. */
function replayWalkthrough(): void {
  const { setHelpOpen, setShowWelcome } = useOnboardingStore.getState();
  setHelpOpen(false);
  setShowWelcome(true);
}

/** The help sheet at the right edge: one card per editing tool and one for the export. */
export function HelpPanel() {
  const { t } = useTranslation();
  const isHelpOpen = useOnboardingStore((s) => s.isHelpOpen);
  const scrollTarget = useOnboardingStore((s) => s.helpScrollTarget);
  const setHelpOpen = useOnboardingStore((s) => s.setHelpOpen);
  const cards = useMemo(() => buildHelpCards(t), [t]);
  const focus = useReturnFocus();

  useEffect(() => {
    if (!isHelpOpen || scrollTarget === null) return;
    const timer = window.setTimeout(() => {
      document.getElementById(helpCardElementId(scrollTarget))?.scrollIntoView({ behavior: 'smooth', block: 'start' });
    }, HELP_SCROLL_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [isHelpOpen, scrollTarget]);

  return (
    <Sheet open={isHelpOpen} onOpenChange={setHelpOpen}>
      <SheetContent
        side="right"
        className="w-[400px] gap-0 overflow-y-auto sm:w-[450px]"
        data-testid="help-panel"
        data-modal-view=""
        onOpenAutoFocus={focus.onOpenAutoFocus}
        onCloseAutoFocus={focus.onCloseAutoFocus}
        onInteractOutside={keepOpenOnToast}
      >
        <SheetHeader>
          <SheetTitle>{t('help.panel.title')}</SheetTitle>
          <SheetDescription>{t('help.panel.description')}</SheetDescription>
        </SheetHeader>
        <div className="flex flex-col gap-4 px-4 pb-4">
          <Button variant="outline" size="sm" className="w-full" onClick={replayWalkthrough}>
            <PlayIcon />
            {t('help.panel.replay')}
          </Button>
          {cards.map((card) => (
            <HelpCard key={card.id} card={card} />
          ))}
        </div>
      </SheetContent>
    </Sheet>
  );
}
