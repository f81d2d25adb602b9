import { channelSpec, type Channel } from './channels';
import { channelColumn } from './trackColumns';
import type { TrackViewPoint } from './trackViewPoints';

/** One drawn entry of a chart: `index` is the point's global index, the x of the chart's axis. */
export interface ChartEntry {
  index: number;
  value: number | null;
}

/**
 * One chart's values over the whole track, NaN where a point has none. `scale` converts the
 * unit once here (the channel's scale), so every figure of a chart reads the same numbers.
 * Without a scale the values are the points' own column (trackColumns): read them, never write.
 */
export function chartValues(points: readonly TrackViewPoint[], key: Channel, scale = 1): Float64Array {
  const column = channelColumn(points, key);
  if (scale === 1) return column;
  const values = new Float64Array(column.length);
  for (let i = 0; i < column.length; i++) values[i] = column[i] * scale;
  return values;
}

export interface ChartStats {
  average: number | null;
  maximum: number | null;
}

/** Mean and maximum of the present values, every point counting once; null without any. */
export function chartStats(values: Float64Array): ChartStats {
  let sum = 0;
  let count = 0;
  let maximum = -Infinity;
  for (let i = 0; i < values.length; i++) {
    const v = values[i];
    if (v !== v) continue;
    sum += v;
    count++;
    if (v > maximum) maximum = v;
  }
  return count === 0 ? { average: null, maximum: null } : { average: sum / count, maximum };
}

/**
 * The entries that a plot `columns` pixels wide draws. Up to two points per column every point
 * is drawn as it is. Beyond that each column keeps its lowest and its highest value (so no spike
 * or dip vanishes, and the value range is the full track's), in index order; a column without
 * any value keeps one empty entry, so the cursor still has somewhere to stand over a gap.
 * Column c holds the points whose position k / (n - 1) * columns falls in [c, c + 1).
 */
export function decimate(values: Float64Array, columns: number): ChartEntry[] {
  const n = values.length;
  const cols = Math.floor(columns);
  if (n === 0 || cols < 1) return [];
  if (n <= 2 * cols) {
    const all = new Array<ChartEntry>(n);
    for (let i = 0; i < n; i++) all[i] = entry(i, values[i]);
    return all;
  }
  const out: ChartEntry[] = [];
  let lo = 0;
  for (let c = 0; c < cols; c++) {
    const hi = c === cols - 1 ? n : Math.ceil(((c + 1) * (n - 1)) / cols);
    let minAt = -1;
    let maxAt = -1;
    let min = Infinity;
    let max = -Infinity;
    for (let i = lo; i < hi; i++) {
      const v = values[i];
      if (v !== v) continue;
      if (v < min) {
        min = v;
        minAt = i;
      }
      // The last of equal maxima, so a flat column keeps two distinct points.
      if (v >= max) {
        max = v;
        maxAt = i;
      }
    }
    if (minAt < 0) {
      if (hi > lo) out.push({ index: lo, value: null });
    } else if (minAt === maxAt) {
      out.push({ index: minAt, value: min });
    } else if (minAt < maxAt) {
      out.push({ index: minAt, value: min }, { index: maxAt, value: max });
    } else {
      out.push({ index: maxAt, value: max }, { index: minAt, value: min });
    }
    lo = hi;
  }
  return out;
}

function entry(index: number, v: number): ChartEntry {
  return { index, value: v !== v ? null : v };
}

/**
 * The point under a pointer `x` pixels from the chart's left edge, for a plot that starts at
 * `plotLeft` and is `plotWidth` wide with the n points placed evenly over it; null outside.
 * A single point stands in the middle of the plot.
 */
export function indexAtPixel(x: number, plotLeft: number, plotWidth: number, n: number): number | null {
  if (n === 0 || plotWidth <= 0) return null;
  const offset = x - plotLeft;
  if (!(offset >= 0 && offset <= plotWidth)) return null;
  if (n === 1) return 0;
  const k = Math.round((offset / plotWidth) * (n - 1));
  return Math.min(n - 1, Math.max(0, k));
}

/** The x axis's domain: the points over their indices, a single one in the middle. */
export function indexDomain(n: number): [number, number] {
  return n <= 1 ? [-1, 1] : [0, n - 1];
}

/**
 * Candidate indices for the distance labels, at least `spacing` pixels apart, always with the
 * first and the last point; the chart thins them further by the labels' widths. Short tracks
 * offer every point, as an axis with one position per point would.
 */
export function tickCandidates(n: number, plotWidth: number, spacing = 4): number[] {
  if (n === 0) return [];
  if (n === 1) return [0];
  const step = plotWidth > 0 ? Math.max(1, Math.ceil((spacing * (n - 1)) / plotWidth)) : n - 1;
  const ticks: number[] = [];
  for (let i = 0; i < n - 1; i += step) ticks.push(i);
  ticks.push(n - 1);
  return ticks;
}

/**
 * Position of the value nearest to `target` among `length` ascending values read through `at`;
 * the lower position on a tie, -1 when there are none.
 */
export function nearestSorted(length: number, at: (position: number) => number, target: number): number {
  if (length === 0) return -1;
  let lo = 0;
  let hi = length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (at(mid) < target) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0 && target - at(lo - 1) <= at(lo) - target) return lo - 1;
  return lo;
}

/**
 * A chart's figure as the header and the tooltip show it: with the channel's decimals (one for
 * km/h, none for every other unit), halves rounded up; "--" when there is none. A rounded zero
 * never shows a sign.
 */
export function formatChartValue(value: number | null, key: Channel): string {
  if (value === null || Number.isNaN(value)) return '--';
  const { decimals } = channelSpec(key);
  const factor = 10 ** decimals;
  return (Math.round(value * factor) / factor + 0).toFixed(decimals);
}

/** Metres as the distance labels write them: kilometres with one decimal. */
export function formatKilometres(metres: number): string {
  return (Math.round(metres / 100) / 10).toFixed(1);
}

/**
 * The distance labels that stand without overlapping along an axis from `start` to `end`: the
 * last one first, pulled inside the axis, then from the first one on each label that keeps
 * `gap` pixels from the one before and from the last. `coordinate` places a candidate, `label`
 * writes it and `size` gives a label's width. A label that reads as the one before it, or as
 * the last, does not stand: points unevenly spaced would otherwise repeat a distance.
 */
export function thinTicks(
  candidates: readonly number[],
  coordinate: (tick: number) => number,
  label: (tick: number) => string,
  size: (text: string) => number,
  start: number,
  end: number,
  gap = 5,
): number[] {
  const n = candidates.length;
  if (n === 0) return [];
  const fits = (at: number, width: number, lo: number, hi: number) => at - width / 2 >= lo && at + width / 2 <= hi;
  const tail = candidates[n - 1];
  const tailText = label(tail);
  const tailWidth = size(tailText);
  const overflow = coordinate(tail) + tailWidth / 2 - end;
  const tailAt = overflow > 0 ? coordinate(tail) - overflow : coordinate(tail);
  let limit = end;
  const showTail = tailAt >= start && tailAt <= end && fits(tailAt, tailWidth, start, end);
  if (showTail) limit = tailAt - (tailWidth / 2 + gap);

  const shown: number[] = [];
  let from = start;
  let before: string | null = null;
  for (let k = 0; k < n - 1; k++) {
    const tick = candidates[k];
    let at = coordinate(tick);
    let text: string | null = null;
    if (k === 0) {
      text = label(tick);
      const under = at - size(text) / 2 - start;
      if (under < 0) at -= under;
    }
    // Only a label that could stand is written and measured.
    if (at < from || at > limit) continue;
    text ??= label(tick);
    if (text === before || (showTail && text === tailText)) continue;
    const width = size(text);
    if (fits(at, width, from, limit)) {
      shown.push(tick);
      from = at + width / 2 + gap;
      before = text;
    }
  }
  if (showTail) shown.push(tail);
  return shown;
}
