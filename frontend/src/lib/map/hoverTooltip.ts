import { CHANNELS } from '@/lib/channels';
import { textElement } from '@/lib/safeText';
import type { TrackViewPoint } from '@/lib/trackViewPoints';

const shown = CHANNELS.filter((c) => c.hoverLabel !== undefined);

/**
 * The hovered point's figures, one per line, each channel in its unit with its decimals; the
 * labels are the same in every language.
 */
export function hoverTooltipLines(p: TrackViewPoint): string[] {
  const lines = [`${(p.distance / 1000).toFixed(2)} km`];
  for (const c of shown) {
    const value = p[c.channel];
    if (value === null) continue;
    const shownValue = value * c.scale;
    const figure = c.decimals === 0 ? String(Math.round(shownValue)) : shownValue.toFixed(c.decimals);
    lines.push(`${c.hoverLabel}: ${figure} ${c.unit}`);
  }
  return lines;
}

/**
 * The tooltip's content as text nodes between line breaks: nothing in it is read as markup.
 * Given the element that holds the last point's lines, it sets the new ones into it, in the same
 * text nodes where there are as many lines.
 */
export function hoverTooltipContent(p: TrackViewPoint, into?: HTMLElement): HTMLElement {
  const lines = hoverTooltipLines(p);
  const texts = into ? [...into.childNodes].filter((n): n is Text => n.nodeType === Node.TEXT_NODE) : [];
  if (into && texts.length === lines.length) {
    lines.forEach((line, i) => {
      if (texts[i].data !== line) texts[i].data = line;
    });
    return into;
  }
  const children: Node[] = [];
  lines.forEach((line, i) => {
    if (i > 0) children.push(textElement('br'));
    children.push(document.createTextNode(line));
  });
  if (!into) return textElement('div', { children });
  into.replaceChildren(...children);
  return into;
}

export interface HoverTooltipPlacement {
  direction: 'top' | 'bottom' | 'left' | 'right';
  /** Pixels from the marker, as the map's tooltips take them. */
  offset: [number, number];
  /**
   * How far the tip moves along the box's side that faces the marker (across for above and below,
   * down for the sides), so that it still points at the marker.
   */
  tipShift: number;
}

// The tip the map draws between a tooltip and its marker.
const TIP = 6;

/** How far [start, start + size) must move to lie inside [0, limit); to 0 where it is larger. */
function shiftInside(start: number, size: number, limit: number): number {
  if (size >= limit || start < 0) return -start;
  return start + size > limit ? limit - size - start : 0;
}

/** The tip's shift along a side of `size` pixels, which it does not leave. */
function tipAlong(shift: number, size: number): number {
  const most = Math.max(0, size / 2 - TIP);
  return Math.max(-most, Math.min(most, -shift));
}

/**
 * Where the hover tooltip opens so that its box lies inside the map: above the point where there
 * is room for it, else below, else beside it on the side with room; moved along the map's edges
 * as far as it must to stay inside. A box that fits nowhere whole beside the point covers it
 * rather than leave the map, and one taller than the map keeps its first lines. `at` is the point
 * in the map's pixels, `gap` the distance kept from the point.
 */
export function hoverTooltipPlacement(
  at: { x: number; y: number },
  box: { width: number; height: number },
  map: { width: number; height: number },
  gap = 10,
): HoverTooltipPlacement {
  const away = gap + TIP;
  const above = at.y - away - box.height >= 0;
  if (above || at.y + away + box.height <= map.height) {
    const dx = shiftInside(at.x - box.width / 2, box.width, map.width);
    return { direction: above ? 'top' : 'bottom', offset: [dx, above ? -gap : gap], tipShift: tipAlong(dx, box.width) };
  }
  const right = at.x + away + box.width <= map.width || map.width - at.x >= at.x;
  const left = right ? at.x + away : at.x - away - box.width;
  const dx = shiftInside(left, box.width, map.width);
  const dy = shiftInside(at.y - box.height / 2, box.height, map.height);
  return { direction: right ? 'right' : 'left', offset: [(right ? gap : -gap) + dx, dy], tipShift: tipAlong(dy, box.height) };
}
