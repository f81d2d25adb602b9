import { MountainIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { OnboardingDialogFrame } from './OnboardingDialogFrame';

export interface WelcomeDialogProps {
  onStartTour: () => void;
  onSkip: () => void;
}

export function WelcomeDialog({ onStartTour, onSkip }: WelcomeDialogProps) {
  const { t } = useTranslation();
  return (
    <OnboardingDialogFrame
      icon={<MountainIcon className="size-8" />}
      title={t('onboarding.welcome.title')}
      description={t('onboarding.welcome.description')}
    >
      <Button size="lg" onClick={onStartTour}>
        {t('onboarding.welcome.start')}
      </Button>
      <Button size="lg" variant="ghost" onClick={onSkip}>
        {t('onboarding.welcome.skip')}
      </Button>
    </OnboardingDialogFrame>
  );
}
