// Placeholder until the tour lands: it ends at once without a demo track, as a failed demo
// import does, so the frame's onboarding never hangs on it.
import { useEffect } from 'react';

export interface GuidedTourProps {
  onComplete: (demoTrackId: string | null) => void;
}

export function GuidedTour({ onComplete }: GuidedTourProps) {
  useEffect(() => {
    onComplete(null);
  }, [onComplete]);
  return null;
}
