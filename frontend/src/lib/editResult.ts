import { toast } from 'sonner';
import type { CommandResult, EditResult } from '@/lib/nativeCommands';
import { trackOperation, type TrackOperationName } from '@/lib/trackOperation';
import { picks } from '@/stores/editing/picks';
import { tool } from '@/stores/editing/tool';
import { undoState } from '@/stores/editing/undo';
import { useFileStore } from '@/stores/useFileStore';

/**
 * Takes in the answer of a successful edit: the track's new summary, its history, and a new data
 * version so that the views fetch the changed points. The order matters to the views: the
 * summary and the history are in place before the reload starts.
 */
export function applyEditResult(result: EditResult): void {
  const files = useFileStore.getState();
  files.updateFile(result.summary);
  const u = result.undo_redo;
  undoState().updateUndoState(u.can_undo, u.can_redo, u.undo_description, u.redo_description);
  files.incrementDataVersion();
}

export interface TrackEdit<R = EditResult> {
  operation: TrackOperationName;
  send: (trackId: string) => Promise<CommandResult<R>>;
  /** Takes an accepted answer into the stores (applyEditResult for an edit of the track). */
  takeIn: (answer: R) => void;
  /** The success toast's text. */
  succeeded: string;
  /** The failure toast's text; the native message is not shown. */
  failed: string;
}

/**
 * Sends an edit of the selected track from a tool's Apply and ends the tool when it succeeds.
 * Nothing is sent without a selected track, nor while another request for it is in flight.
 */
export async function applyToolEdit<R>(edit: TrackEdit<R>): Promise<void> {
  const trackId = useFileStore.getState().selectedFileId;
  if (trackId === null) return;
  const result = await trackOperation(edit.operation, () => edit.send(trackId), [trackId]);
  if (result === null) return;
  if (result.status !== 'ok') {
    toast.error(edit.failed);
    return;
  }
  edit.takeIn(result.data);
  endTool();
  toast.success(edit.succeeded);
}

/** Cancel of a tool's card: the selection and the marks go, and so does the tool. */
export function endTool(): void {
  const picked = picks();
  picked.clearMarkedPoints();
  picked.clearSelection();
  tool().setActiveTool(null);
}
