import { useTranslation } from 'react-i18next';
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from '@/components/ui/sheet';
import { useOnboardingStore } from '@/stores/useOnboardingStore';

// The sheet and its header; the tool cards and the replay button come with the help content.
export function HelpPanel() {
  const { t } = useTranslation();
  const isHelpOpen = useOnboardingStore((s) => s.isHelpOpen);
  const setHelpOpen = useOnboardingStore((s) => s.setHelpOpen);
  return (
    <Sheet open={isHelpOpen} onOpenChange={setHelpOpen}>
      <SheetContent side="right" className="w-[400px] sm:w-[450px]">
        <SheetHeader>
          <SheetTitle>{t('help.panel.title')}</SheetTitle>
          <SheetDescription>{t('help.panel.description')}</SheetDescription>
        </SheetHeader>
      </SheetContent>
    </Sheet>
  );
}
