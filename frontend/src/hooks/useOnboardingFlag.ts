import { useCallback, useEffect, useRef } from 'react';
import { loadStore, type Store } from '@/lib/platform/store';
import { useOnboardingStore } from '@/stores/useOnboardingStore';

export const ONBOARDING_STORE = 'onboarding.json';
export const COMPLETED_KEY = 'completed';

export interface OnboardingFlag {
  /** Records that the welcome dialog was answered; a failure is dropped, so it shows again next start. */
  markComplete: () => Promise<void>;
}

/** Shows the welcome dialog on start unless the onboarding was completed before. */
export function useOnboardingFlag(): OnboardingFlag {
  // Only a handle that opened is kept: after a failed opening the next write tries again.
  const handle = useRef<Promise<Store> | null>(null);
  const open = useCallback((): Promise<Store> => {
    if (!handle.current) {
      const opening = loadStore(ONBOARDING_STORE);
      handle.current = opening;
      opening.catch(() => {
        if (handle.current === opening) handle.current = null;
      });
    }
    return handle.current;
  }, []);

  useEffect(() => {
    let gone = false;
    const show = () => {
      if (!gone) useOnboardingStore.getState().setShowWelcome(true);
    };
    open()
      .then((store) => store.get<unknown>(COMPLETED_KEY))
      .then((completed) => {
        if (!completed) show();
      }, show);
    return () => {
      gone = true;
    };
  }, [open]);

  const markComplete = useCallback(async () => {
    try {
      const store = await open();
      await store.set(COMPLETED_KEY, true);
      await store.save();
    } catch {
      // Nothing to tell the user: the dialog simply comes back on the next start.
    }
  }, [open]);

  return { markComplete };
}
