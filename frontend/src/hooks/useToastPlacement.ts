import { useEffect, useState } from 'react';
import { FREE_PLACEMENT, placeToasts, type Box, type ToastPlacement } from '@/lib/toastPlacement';

/**
 * The views that take the whole window while open: the dialogs and sheets that carry the mark, and
 * the tour's popover with what it points at (the rest of the tour's overlay is only dim).
 */
export const MODAL_VIEWS = '[data-modal-view]:not([data-state="closed"]), .driver-popover, .driver-active-element';

/** The room toasts take upright: a title over two lines of text, as most of ours are. */
const STACK_HEIGHT = 96;

function coveredBoxes(): { boxes: Box[]; views: Element[] } {
  const views = [...document.querySelectorAll(MODAL_VIEWS)];
  const boxes = views
    .map((v) => v.getBoundingClientRect())
    .filter((r) => r.width > 0 && r.height > 0)
    .map((r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom }));
  return { boxes, views };
}

function samePlacement(a: ToastPlacement, b: ToastPlacement): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * Where the toasts go now, kept up to date as modal views open, move, grow and close and as the
 * window is resized. Nothing runs while nothing changes: the page's portals, the views' own boxes
 * and the window's size are watched, not polled.
 */
export function useToastPlacement(): ToastPlacement {
  const [placement, setPlacement] = useState<ToastPlacement>(FREE_PLACEMENT);
  useEffect(() => {
    let frame = 0;
    let watched: Element[] = [];
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    const sizes = new ResizeObserver(schedule);
    const moves = new MutationObserver(schedule);
    function measure() {
      frame = 0;
      const { boxes, views } = coveredBoxes();
      if (views.length !== watched.length || views.some((v, i) => v !== watched[i])) {
        sizes.disconnect();
        moves.disconnect();
        watched = views;
        for (const v of views) {
          sizes.observe(v);
          moves.observe(v, { attributes: true, attributeFilter: ['style', 'class', 'data-state'] });
        }
      }
      const next = placeToasts(window.innerWidth, window.innerHeight, boxes, STACK_HEIGHT);
      setPlacement((previous) => (samePlacement(previous, next) ? previous : next));
    }
    // Modal views come and go as children of the body (portals, the tour's overlay and popover);
    // they move in by animations, whose ends give their final boxes.
    const portals = new MutationObserver(schedule);
    portals.observe(document.body, { childList: true, attributes: true, attributeFilter: ['class'] });
    window.addEventListener('resize', schedule);
    document.addEventListener('animationend', schedule, true);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      portals.disconnect();
      sizes.disconnect();
      moves.disconnect();
      window.removeEventListener('resize', schedule);
      document.removeEventListener('animationend', schedule, true);
    };
  }, []);
  return placement;
}
