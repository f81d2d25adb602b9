import { useEditingStore, type UndoState } from '@/stores/useEditingStore';

export type { PendingMergeUndo, PendingSplitUndo, UndoState } from '@/stores/useEditingStore';

/** The selected track's history, as a view reads it. */
export function useUndoState<T>(select: (s: UndoState) => T): T {
  return useEditingStore(select);
}

/** The selected track's history now, for handlers that run outside a render. */
export const undoState = (): UndoState => useEditingStore.getState();
