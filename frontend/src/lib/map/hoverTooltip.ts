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
