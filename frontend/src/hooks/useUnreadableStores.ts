import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { onUnreadableStore } from '@/lib/platform/store';

/**
 * Says once, for each settings file the shell could not read, which file it is and where, and
 * that the next saved setting keeps it beside the new one. The note stays until it is closed: it
 * names a file the user may want to look at.
 */
export function useUnreadableStores(): void {
  const { t } = useTranslation();
  useEffect(
    () =>
      onUnreadableStore((found) => {
        toast.warning(t('storage.unreadable_title', { file: found.name }), {
          description: t('storage.unreadable_detail', { path: found.path }),
          duration: Infinity,
          closeButton: true,
        });
      }),
    [t],
  );
}
