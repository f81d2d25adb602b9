import type { GradientChannel } from '@/stores/useViewStore';
import type { PaletteStop } from '@/lib/channels';
import { gradientPalettes } from '@/lib/trackColors';
import { channelColumn } from '@/lib/trackColumns';
import type { TrackViewPoint } from '@/lib/trackViewPoints';

export const COLOR_TABLE_SIZE = 256;

/** A palette sampled at 256 steps: red, green, blue per entry, and the same as CSS colours. */
export interface ColorTable {
  rgb: Uint8Array;
  css: readonly string[];
}

function parseHex(color: string): [number, number, number] {
  const value = Number.parseInt(color.slice(1), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

function hex(value: number): string {
  return value.toString(16).padStart(2, '0');
}

/** Entry k is the palette's colour at (k + 0.5) / 256, between the two stops around it. */
export function buildColorTable(palette: readonly PaletteStop[]): ColorTable {
  const stops = [...palette].sort((a, b) => a.position - b.position).map((s) => ({ at: s.position, rgb: parseHex(s.color) }));
  const rgb = new Uint8Array(COLOR_TABLE_SIZE * 3);
  const css: string[] = [];
  for (let k = 0; k < COLOR_TABLE_SIZE; k++) {
    const position = (k + 0.5) / COLOR_TABLE_SIZE;
    let upper = stops.findIndex((s) => s.at >= position);
    if (upper === -1) upper = stops.length - 1;
    const lower = Math.max(0, upper - 1);
    const a = stops[lower];
    const b = stops[upper];
    const span = b.at - a.at;
    const f = span > 0 ? Math.min(1, Math.max(0, (position - a.at) / span)) : 0;
    for (let c = 0; c < 3; c++) rgb[k * 3 + c] = Math.round(a.rgb[c] + (b.rgb[c] - a.rgb[c]) * f);
    css.push(`#${hex(rgb[k * 3])}${hex(rgb[k * 3 + 1])}${hex(rgb[k * 3 + 2])}`);
  }
  return { rgb, css };
}

const tables = new Map<GradientChannel, ColorTable>();

/** The channel's table, built once for the life of the page. */
export function channelColorTable(channel: GradientChannel): ColorTable {
  let table = tables.get(channel);
  if (!table) {
    table = buildColorTable(gradientPalettes[channel]);
    tables.set(channel, table);
  }
  return table;
}

/**
 * Each point's entry in the channel's colour table. An absent value counts as 0, also for the
 * range; a range of one value is widened by 1 on both sides, so every point takes entry 128.
 */
export function colorIndices(points: readonly TrackViewPoint[], channel: GradientChannel): Uint8Array {
  const column = channelColumn(points, channel);
  const values = new Float64Array(column.length);
  let min = Infinity;
  let max = -Infinity;
  for (let i = 0; i < column.length; i++) {
    const c = column[i];
    const v = c === c ? c : 0;
    values[i] = v;
    if (v < min) min = v;
    if (v > max) max = v;
  }
  if (min === max) {
    min -= 1;
    max += 1;
  }
  const span = max - min;
  const out = new Uint8Array(points.length);
  for (let i = 0; i < points.length; i++) {
    const f = Math.min(0.999, Math.max(0, (values[i] - min) / span));
    out[i] = Math.floor(f * COLOR_TABLE_SIZE);
  }
  return out;
}
