import { useEditingStore, type MergeState } from '@/stores/useEditingStore';

export type { MergeState } from '@/stores/useEditingStore';

/** The merge pairing, its preview and what of it is shown, as a view reads them. */
export function useMergePairing<T>(select: (s: MergeState) => T): T {
  return useEditingStore(select);
}

/** The merge pairing now, for handlers that run outside a render. */
export const mergePairing = (): MergeState => useEditingStore.getState();
