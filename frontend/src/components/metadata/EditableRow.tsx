import type { ReactNode } from 'react';
import { PencilIcon } from 'lucide-react';
import { mergeClasses } from '@/lib/utils';

/** The small capitals over a field of the track's details. */
export const FIELD_LABEL = 'text-xs font-medium uppercase tracking-wide text-muted-foreground';

export interface EditableRowProps {
  children: ReactNode;
  onEdit: () => void;
  testId: string;
  /** Wraps a long value rather than cutting it off. */
  wrap?: boolean;
  /** Takes the focus when it shows: its editor has just closed with the focus in it. */
  autoFocus?: boolean;
}

/** A value of the track's details that opens its editor on a click; a pencil shows under the pointer. */
export function EditableRow({ children, onEdit, testId, wrap = false, autoFocus = false }: EditableRowProps) {
  return (
    <button
      type="button"
      autoFocus={autoFocus}
      className="group flex w-full min-w-0 items-center justify-between gap-2 rounded-sm text-left text-sm hover:bg-accent/50"
      data-testid={testId}
      onClick={onEdit}
    >
      <span className={mergeClasses('min-w-0', wrap ? 'flex-1 text-right' : 'truncate')}>{children}</span>
      <PencilIcon className="size-3 shrink-0 opacity-0 transition-opacity group-hover:opacity-60" />
    </button>
  );
}
