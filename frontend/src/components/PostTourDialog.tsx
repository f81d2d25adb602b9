import { CircleCheckBigIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { OnboardingDialogFrame } from './OnboardingDialogFrame';

export interface PostTourDialogProps {
  demoTrackId: string;
  onKeep: () => void;
  onStartFresh: () => void;
}

export function PostTourDialog({ onKeep, onStartFresh }: PostTourDialogProps) {
  const { t } = useTranslation();
  return (
    <OnboardingDialogFrame
      className="max-w-lg"
      icon={<CircleCheckBigIcon className="size-8" />}
      title={t('onboarding.post_tour.title')}
      description={t('onboarding.post_tour.description')}
    >
      <Button size="lg" className="sm:min-w-40" onClick={onKeep}>
        {t('onboarding.post_tour.keep')}
      </Button>
      <Button size="lg" variant="ghost" className="sm:min-w-40" onClick={onStartFresh}>
        {t('onboarding.post_tour.fresh')}
      </Button>
    </OnboardingDialogFrame>
  );
}
