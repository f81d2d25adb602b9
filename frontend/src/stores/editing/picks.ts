import { useEditingStore, type PicksState } from '@/stores/useEditingStore';

export type { PicksState } from '@/stores/useEditingStore';

/** The picked and marked points, as a view reads them. */
export function usePicks<T>(select: (s: PicksState) => T): T {
  return useEditingStore(select);
}

/** The picked and marked points now, for handlers that run outside a render. */
export const picks = (): PicksState => useEditingStore.getState();
