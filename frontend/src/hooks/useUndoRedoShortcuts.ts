import { useEffect, useRef } from 'react';

/**
 * Ctrl+Z / Cmd+Z undoes and with Shift redoes, anywhere in the page: inside a text field too,
 * where the track's undo takes the place of the field's own.
 */
export function useUndoRedoShortcuts(undo: () => void, redo: () => void): void {
  const routines = useRef({ undo, redo });
  routines.current = { undo, redo };

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'z') return;
      event.preventDefault();
      if (event.shiftKey) routines.current.redo();
      else routines.current.undo();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);
}
