// Where the toasts go while a modal view is on top: beside it, above or below it where one fits
// whole, or nowhere (they wait until it closes). Plain geometry, apart from the page that measures.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type ToastCorner = 'bottom-right' | 'bottom-left' | 'top-right';

export interface ToastSpot {
  kind: 'shown';
  position: ToastCorner;
  /** The toasts' width in pixels. */
  width: number;
  /** Distances from the window's edges on the corner's sides, in pixels; none for the usual ones. */
  offset?: { top?: number; right?: number; bottom?: number; left?: number };
}

export type ToastPlacement = ToastSpot | { kind: 'waiting' };

/** The toasts' own width, and the usual distance of their corner from the window's edges. */
export const TOAST_WIDTH = 356;
export const TOAST_EDGE = 24;
/** The least room a toast is shown in beside a view; narrower ones would wrap word by word. */
export const TOAST_MIN_WIDTH = 160;
/** Room kept between a toast and the view or the window's edge. */
export const TOAST_MARGIN = 12;

export const FREE_PLACEMENT: ToastPlacement = { kind: 'shown', position: 'bottom-right', width: TOAST_WIDTH };

function overlaps(a: Box, b: Box): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

function union(boxes: readonly Box[]): Box {
  return boxes.reduce((u, b) => ({
    left: Math.min(u.left, b.left),
    top: Math.min(u.top, b.top),
    right: Math.max(u.right, b.right),
    bottom: Math.max(u.bottom, b.bottom),
  }));
}

/**
 * The place for the toasts in a window of `width` x `height` where `covered` holds the boxes of the
 * view on top (none: the usual corner); `stackHeight` is the room the toasts take upright. The usual
 * corner is kept when it meets none of the view; otherwise the widest room beside, below or above it.
 */
export function placeToasts(width: number, height: number, covered: readonly Box[], stackHeight: number): ToastPlacement {
  if (covered.length === 0) return FREE_PLACEMENT;
  const view = union(covered);
  const usual: Box = {
    left: width - TOAST_EDGE - TOAST_WIDTH,
    top: height - TOAST_EDGE - stackHeight,
    right: width - TOAST_EDGE,
    bottom: height - TOAST_EDGE,
  };
  if (!overlaps(usual, view)) return FREE_PLACEMENT;

  const across = (room: number) => Math.min(TOAST_WIDTH, Math.floor(room - 2 * TOAST_MARGIN));
  const fullWidth = across(width);
  const fitsUpright = (room: number) => room - 2 * TOAST_MARGIN >= stackHeight;
  const m = TOAST_MARGIN;
  const spots: ToastSpot[] = [
    { kind: 'shown', position: 'bottom-right', width: across(width - view.right), offset: { right: m, bottom: m } },
    { kind: 'shown', position: 'bottom-left', width: across(view.left), offset: { left: m, bottom: m } },
  ];
  if (fitsUpright(height - view.bottom)) {
    spots.push({ kind: 'shown', position: 'bottom-right', width: fullWidth, offset: { right: m, bottom: m } });
  }
  if (fitsUpright(view.top)) {
    spots.push({ kind: 'shown', position: 'top-right', width: fullWidth, offset: { right: m, top: m } });
  }
  const best = spots.reduce((a, b) => (b.width > a.width ? b : a));
  return best.width >= TOAST_MIN_WIDTH ? best : { kind: 'waiting' };
}
