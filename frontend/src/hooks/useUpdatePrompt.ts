// The update prompt's texts are English in every interface language.
import { useEffect } from 'react';
import { toast } from 'sonner';
import { commands } from '@/lib/nativeCommands';
import type { Update } from '@/lib/platform/updater';

/**
 * What a failed install tells the user. The shell rejects with its plain text (a refused
 * signature, a download that broke off), so a text is passed on as it is, like an error's message.
 */
export function updateFailureText(failure: unknown): string {
  if (failure instanceof Error && failure.message !== '') return failure.message;
  if (typeof failure === 'string' && failure.trim() !== '') return failure;
  return 'Unknown error';
}

async function install(update: Update): Promise<void> {
  const id = toast.loading('Downloading update...');
  try {
    await update.downloadAndInstall((event) => {
      if (event.event === 'Finished') toast.loading('Installing update...', { id });
    });
    const { relaunch } = await import('@/lib/platform/process');
    await relaunch();
  } catch (failure) {
    toast.error('Update failed', { id, description: updateFailureText(failure) });
  }
}

/** Looks for a newer version once; every failure before the offer is silent. */
async function offerUpdate(gone: () => boolean): Promise<void> {
  try {
    if ((await commands.selfUpdatesEnabled()) !== true || gone()) return;
    const { check } = await import('@/lib/platform/updater');
    if (gone()) return;
    const update = await check();
    if (update === null || gone()) return;
    toast('Update available', {
      description: `Version ${update.version} is ready to install.`,
      // It stays until acted on, so it can also be closed: dismissed, nothing is downloaded.
      duration: Number.POSITIVE_INFINITY,
      closeButton: true,
      action: { label: 'Install & Restart', onClick: () => void install(update) },
    });
  } catch {
    // Nothing to offer this time; the next start looks again.
  }
}

/** Offers a newer version of the application once per start of the page. */
export function useUpdatePrompt(): void {
  useEffect(() => {
    let unmounted = false;
    void offerUpdate(() => unmounted);
    return () => {
      unmounted = true;
    };
  }, []);
}
