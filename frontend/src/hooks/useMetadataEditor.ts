import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { applyEditResult } from '@/lib/editResult';
import { commands, type CommandResult, type EditResult } from '@/lib/nativeCommands';
import { trackOperation, type TrackOperationName } from '@/lib/trackOperation';
import type { TranslationKey } from '@/translations';

export type MetadataField = 'name' | 'activity_type' | 'start_time' | 'description';
export type TextField = 'name' | 'description';

/** Sends one edit of the track; null when nothing was sent because another edit is still running. */
export function sendEdit(
  operation: TrackOperationName,
  trackId: string,
  call: () => Promise<CommandResult<EditResult>>,
): Promise<CommandResult<EditResult> | null> {
  return trackOperation(operation, call, [trackId]);
}

export interface MetadataEditor {
  /** The field whose editor is open; at most one is. */
  field: MetadataField | null;
  /** The text of the open name, description or start-time editor. */
  value: string;
  setValue: (value: string) => void;
  open: (field: MetadataField, value: string) => void;
  close: () => void;
  /** The field whose row takes the focus back when it shows again: its editor closed with the focus in it. */
  returnFocus: MetadataField | null;
  /** Whether an editor is open and has not been left yet. */
  isOpen: () => boolean;
  /** Sends a field's new value and closes the editor; true once the track took it. */
  update: (field: MetadataField, value: string | null, failedKey: TranslationKey) => Promise<boolean>;
  /** Enter or the loss of focus in a name or description editor. */
  commitText: (field: TextField) => void;
}

/** The one open editor of the track's details and the edits it sends. */
// Where the focus is while an editor of the details is used: in the popover, in a list it opened,
// or nowhere once a control it was on has gone.
const DETAILS = '[data-testid="metadata-popover"], [role="listbox"]';

function focusInDetails(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active.closest(DETAILS) !== null;
}

export function useMetadataEditor(trackId: string): MetadataEditor {
  const { t } = useTranslation();
  const [field, setField] = useState<MetadataField | null>(null);
  const [returnFocus, setReturnFocus] = useState<MetadataField | null>(null);
  const [value, setValue] = useState('');
  // What the open editor showed when it opened: an editor left unchanged sends nothing.
  const openedWith = useRef('');
  // The field whose editor has already been left, so the blur that follows Enter or Escape is ignored.
  const editing = useRef<MetadataField | null>(null);

  const open = (next: MetadataField, shown: string) => {
    openedWith.current = shown;
    editing.current = next;
    setValue(shown);
    setReturnFocus(null);
    setField(next);
  };
  // The editor goes, and with it the control that had the focus: the field's row takes it back,
  // unless the user has put it somewhere else meanwhile.
  const close = () => {
    editing.current = null;
    if (field !== null && focusInDetails()) setReturnFocus(field);
    setField(null);
  };

  const update = async (edited: MetadataField, sent: string | null, failedKey: TranslationKey): Promise<boolean> => {
    const result = await sendEdit('update_metadata', trackId, () => commands.updateMetadata(trackId, edited, sent));
    const ok = result !== null && result.status === 'ok';
    if (ok) applyEditResult(result.data);
    else if (result !== null) toast.error(t(failedKey));
    close();
    return ok;
  };

  const commitText = (edited: TextField) => {
    if (editing.current !== edited) return;
    editing.current = null;
    if (value === openedWith.current) {
      close();
      return;
    }
    void update(edited, value === '' ? null : value, 'metadata.errors.update_failed').catch(close);
  };

  return { field, value, setValue, open, close, returnFocus, isOpen: () => editing.current !== null, update, commitText };
}
