import type { ToolId } from '@/stores/editing/tool';

export interface PlannedCircle {
  index: number;
  radius: number;
  color: string;
}

/** What the map draws for the pending edit. Stretches and handles name point indices. */
export interface SelectionPlan {
  circles: PlannedCircle[];
  stretch: { from: number; to: number } | null;
  cropHandles: { start: number; end: number } | null;
}

export interface SelectionInput {
  activeTool: ToolId | null;
  selectionStart: number | null;
  selectionEnd: number | null;
  isPreviewActive: boolean;
  markedPoints: ReadonlySet<number>;
}

const REMOVE = '#ef4444';
const SPLIT = '#eab308';
const NOTHING: SelectionPlan = { circles: [], stretch: null, cropHandles: null };

/** The first matching situation wins; boundaries outside a track of `count` points draw nothing. */
export function planSelection(s: SelectionInput, count: number): SelectionPlan {
  const inside = (i: number) => i >= 0 && i < count;
  const tool = s.activeTool;
  if (tool === null) return NOTHING;
  if (tool === 'remove-points' && s.markedPoints.size > 0) {
    const circles = [...s.markedPoints].filter(inside).map((index) => ({ index, radius: 6, color: REMOVE }));
    return { ...NOTHING, circles };
  }
  if (!s.isPreviewActive) return NOTHING;
  if (tool === 'crop' && s.selectionStart !== null && s.selectionEnd !== null) {
    const { selectionStart: start, selectionEnd: end } = s;
    if (!inside(start) || !inside(end)) return NOTHING;
    return { circles: [], stretch: { from: start, to: end }, cropHandles: { start, end } };
  }
  if (s.selectionStart === null) return NOTHING;
  const boundary = s.selectionStart;
  if (!inside(boundary)) return NOTHING;
  const circles = [{ index: boundary, radius: 8, color: tool === 'split' ? SPLIT : REMOVE }];
  const stretch =
    tool === 'trim-start' ? { from: 0, to: boundary } : tool === 'trim-end' ? { from: boundary, to: count - 1 } : null;
  return { circles, stretch, cropHandles: null };
}

/**
 * Where a dropped crop handle lands: on the point nearest the drop, but never on or beyond the
 * other boundary, and always on a point of the track.
 */
export function droppedCropBoundary(
  handle: 'start' | 'end',
  nearest: number,
  selectionStart: number | null,
  selectionEnd: number | null,
  count: number,
): number {
  const last = count - 1;
  const wanted =
    handle === 'start' ? Math.min(nearest, (selectionEnd ?? last) - 1) : Math.max(nearest, (selectionStart ?? 0) + 1);
  return Math.min(Math.max(wanted, 0), last);
}
