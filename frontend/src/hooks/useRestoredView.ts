import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { commands, type TrackSummary } from '@/lib/nativeCommands';
import { useFileStore } from '@/stores/useFileStore';

/** The query of the page's address when the shell loaded the page again after its process died. */
export const VIEW_RESTARTED_QUERY = 'view-restarted';
/** Session storage outlives the page's process, so the list's order and selection come back with it. */
export const REMEMBERED_VIEW_KEY = 'kestrimondal.view';

interface RememberedView {
  order: string[];
  selected: string | null;
}

function readRemembered(): RememberedView {
  try {
    const value: unknown = JSON.parse(sessionStorage.getItem(REMEMBERED_VIEW_KEY) ?? 'null');
    const { order, selected } = (value ?? {}) as Partial<RememberedView>;
    return {
      order: Array.isArray(order) ? order.filter((id): id is string => typeof id === 'string') : [],
      selected: typeof selected === 'string' ? selected : null,
    };
  } catch {
    return { order: [], selected: null };
  }
}

function remember(files: TrackSummary[], selected: string | null): void {
  try {
    sessionStorage.setItem(REMEMBERED_VIEW_KEY, JSON.stringify({ order: files.map((f) => f.id), selected }));
  } catch {
    // Without session storage a restarted view lists the tracks in the native order.
  }
}

/**
 * The tracks open on the native side as the list shows them: in the remembered order, any other
 * after them, and the remembered selection when it is still open, else the first track.
 */
export function restoredFiles(open: TrackSummary[], remembered: RememberedView): Pick<
  ReturnType<typeof useFileStore.getState>,
  'files' | 'selectedFileId'
> {
  const rank = new Map(remembered.order.map((id, i) => [id, i]));
  const files = [...open].sort(
    (a, b) => (rank.get(a.id) ?? Number.MAX_SAFE_INTEGER) - (rank.get(b.id) ?? Number.MAX_SAFE_INTEGER),
  );
  const selected = files.some((f) => f.id === remembered.selected) ? remembered.selected : (files[0]?.id ?? null);
  return { files, selectedFileId: selected };
}

/**
 * Rebuilds the file list from the tracks the native side holds, which outlive the page: after a
 * restart of the view they are listed and drawn again, and a toast says the view was restarted.
 */
export function useRestoredView(): void {
  const { t } = useTranslation();
  useEffect(() => {
    let current = true;
    const remembered = readRemembered();
    const unsubscribe = useFileStore.subscribe((s, before) => {
      if (s.files !== before.files || s.selectedFileId !== before.selectedFileId) remember(s.files, s.selectedFileId);
    });
    const restarted = new URLSearchParams(window.location.search).has(VIEW_RESTARTED_QUERY);
    void (async () => {
      let open: TrackSummary[] = [];
      try {
        const result = await commands.listFiles();
        if (result.status === 'ok') open = result.data;
      } catch {
        // Nothing to rebuild from: the list starts empty.
      }
      if (!current) return;
      if (open.length > 0 && useFileStore.getState().files.length === 0) {
        useFileStore.setState(restoredFiles(open, remembered));
      }
      if (restarted) toast.info(t('main.view_restarted'));
    })();
    return () => {
      current = false;
      unsubscribe();
    };
    // Once per page start; the toast's language is the start language.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
