import { useEditingStore, type SpikesState } from '@/stores/useEditingStore';

export type { SpikeSource, SpikesState } from '@/stores/useEditingStore';

/** The spike search and its candidates, as a view reads them. */
export function useSpikes<T>(select: (s: SpikesState) => T): T {
  return useEditingStore(select);
}

/** The spike search and its candidates now, for handlers that run outside a render. */
export const spikes = (): SpikesState => useEditingStore.getState();
