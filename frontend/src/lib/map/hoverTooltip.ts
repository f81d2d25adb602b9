import { textElement } from '@/lib/safeText';
import type { TrackViewPoint } from '@/lib/trackViewPoints';

/** The hovered point's figures, one per line; the labels are the same in every language. */
export function hoverTooltipLines(p: TrackViewPoint): string[] {
  const lines = [`${(p.distance / 1000).toFixed(2)} km`];
  if (p.elevation !== null) lines.push(`Elev: ${Math.round(p.elevation)} m`);
  if (p.heartRate !== null) lines.push(`HR: ${p.heartRate} bpm`);
  if (p.power !== null) lines.push(`Power: ${p.power} W`);
  if (p.cadence !== null) lines.push(`Cad: ${p.cadence} rpm`);
  if (p.speed !== null) lines.push(`Speed: ${(p.speed * 3.6).toFixed(1)} km/h`);
  return lines;
}

/** The tooltip's content as text nodes between line breaks: nothing in it is read as markup. */
export function hoverTooltipContent(p: TrackViewPoint): HTMLElement {
  const children: Node[] = [];
  hoverTooltipLines(p).forEach((line, i) => {
    if (i > 0) children.push(textElement('br'));
    children.push(document.createTextNode(line));
  });
  return textElement('div', { children });
}

export interface HoverTooltipPlacement {
  direction: 'top' | 'bottom';
  /** Pixels from the marker, as the map's tooltips take them. */
  offset: [number, number];
  /** How far the tip moves along the box so that it still points at the marker. */
  tipShift: number;
}

// The tip the map draws between a tooltip and its marker.
const TIP = 6;

/**
 * Where the hover tooltip opens so that its box lies inside the map: above the point where there
 * is room for it, else below, and moved sideways off the map's left and right edges. `at` is the
 * point in the map's pixels, `gap` the distance kept from the point.
 */
export function hoverTooltipPlacement(
  at: { x: number; y: number },
  box: { width: number; height: number },
  map: { width: number; height: number },
  gap = 10,
): HoverTooltipPlacement {
  const room = gap + TIP + box.height;
  const direction = at.y - room >= 0 || at.y + room > map.height ? 'top' : 'bottom';
  const half = box.width / 2;
  let dx = 0;
  if (at.x - half < 0) dx = half - at.x;
  else if (at.x + half > map.width) dx = map.width - at.x - half;
  return { direction, offset: [dx, direction === 'top' ? -gap : gap], tipShift: -dx };
}
