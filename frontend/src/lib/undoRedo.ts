// The undo and redo of the toolbar, shared by its buttons and its shortcuts. Each reads the stores
// at the moment it runs, so a key pressed right after an answer sees that answer's state.
import { commands } from '@/lib/nativeCommands';
import { applyEditResult } from '@/lib/editResult';
import { trackOperation } from '@/lib/trackOperation';
import { picks } from '@/stores/editing/picks';
import { undoState, type UndoState } from '@/stores/editing/undo';
import { useFileStore } from '@/stores/useFileStore';

export interface UndoChoice {
  /** The merged track is selected and has no edits of its own left to undo. */
  canUndoMerge: boolean;
  /** A part of the last split is selected and has no edits of its own left to undo. */
  canUndoSplit: boolean;
}

type UndoInputs = Pick<UndoState, 'canUndo' | 'pendingMergeUndo' | 'pendingSplitUndo'>;

export function undoChoice(editing: UndoInputs, selectedFileId: string | null): UndoChoice {
  const { canUndo, pendingMergeUndo: merge, pendingSplitUndo: split } = editing;
  return {
    canUndoMerge: !canUndo && merge !== null && selectedFileId === merge.mergedId,
    canUndoSplit:
      !canUndo &&
      selectedFileId !== null &&
      split !== null &&
      (selectedFileId === split.part1Id || selectedFileId === split.part2Id),
  };
}

/** Undoes the selected track's last edit, or else the last merge or split that made it. */
export async function undoLatest(): Promise<void> {
  const editing = undoState();
  const files = useFileStore.getState();
  const selected = files.selectedFileId;
  const { canUndoMerge, canUndoSplit } = undoChoice(editing, selected);

  if (canUndoMerge && editing.pendingMergeUndo !== null) {
    const { mergedId } = editing.pendingMergeUndo;
    const result = await trackOperation('undo_merge', () => commands.undoMerge(), [mergedId]);
    if (result?.status !== 'ok') return;
    const filesAfter = useFileStore.getState();
    filesAfter.handleUndoMerge(mergedId, result.data);
    undoState().setPendingMergeUndo(null);
    filesAfter.incrementDataVersion();
    picks().clearSelection();
    return;
  }

  if (canUndoSplit && editing.pendingSplitUndo !== null) {
    const { part1Id, part2Id } = editing.pendingSplitUndo;
    const result = await trackOperation('undo_split', () => commands.undoSplit(part1Id, part2Id), [part1Id, part2Id]);
    if (result?.status !== 'ok') return;
    const filesAfter = useFileStore.getState();
    filesAfter.handleUndoSplit(part1Id, part2Id, result.data.summary);
    const u = result.data.undo_redo;
    const after = undoState();
    after.updateUndoState(u.can_undo, u.can_redo, u.undo_description, u.redo_description);
    after.setPendingSplitUndo(null);
    filesAfter.incrementDataVersion();
    picks().clearSelection();
    return;
  }

  if (selected !== null && editing.canUndo) {
    const result = await trackOperation('undo', () => commands.undoEdit(selected), [selected]);
    if (result?.status !== 'ok') return;
    applyEditResult(result.data);
    picks().clearSelection();
  }
}

/** Redoes the selected track's next undone edit. */
export async function redoLatest(): Promise<void> {
  const selected = useFileStore.getState().selectedFileId;
  if (selected === null || !undoState().canRedo) return;
  const result = await trackOperation('redo', () => commands.redoEdit(selected), [selected]);
  if (result?.status !== 'ok') return;
  applyEditResult(result.data);
  picks().clearSelection();
}
