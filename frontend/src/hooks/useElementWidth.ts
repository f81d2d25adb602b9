import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

// The last width measured under each name. Elements of one name stand in the same place across
// mounts (the track's charts, one below the other): a new one starts at that width, so that its
// first render already draws at full size rather than rendering once more after it is measured.
const lastWidths = new Map<string, number>();

/**
 * The width of an element, measured before the first paint and again on every resize. With a
 * name, the first render assumes the width last measured under that name (0 without one); the
 * measurement before the paint corrects it when it differs.
 */
export function useElementWidth<T extends HTMLElement>(name?: string): [RefObject<T | null>, number] {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(() => (name === undefined ? 0 : (lastWidths.get(name) ?? 0)));
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const measured = Math.floor(el.clientWidth);
      if (name !== undefined) lastWidths.set(name, measured);
      setWidth(measured);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [name]);
  return [ref, width];
}
