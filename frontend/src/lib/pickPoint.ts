import { picks } from '@/stores/editing/picks';
import { tool } from '@/stores/editing/tool';

/** Applies a click on a track point to the selection, as the active tool reads it. */
export function pickPoint(index: number): void {
  const s = picks();
  switch (tool().activeTool) {
    case null:
      return;
    case 'remove-points':
      s.toggleMarkedPoint(index);
      return;
    case 'crop':
      if (s.selectionStart === null) {
        s.setSelectionStart(index);
      } else if (s.selectionEnd === null) {
        // The two ends may come in either order; the same point twice is a range of one.
        const start = s.selectionStart;
        s.setSelectionStart(Math.min(start, index));
        s.setSelectionEnd(Math.max(start, index));
        s.setPreviewActive(true);
      } else {
        s.clearSelection();
        s.setSelectionStart(index);
      }
      return;
    default:
      s.setSelectionStart(index);
      s.setPreviewActive(true);
  }
}
