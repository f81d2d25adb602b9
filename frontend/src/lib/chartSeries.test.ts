import { describe, expect, it } from 'vitest';
import {
  chartStats,
  chartValues,
  decimate,
  formatChartValue,
  indexAtPixel,
  nearestSorted,
  thinTicks,
  tickCandidates,
  type ChartEntry,
} from './chartSeries';
import { viewPoint } from '@/test/records';
import type { TrackViewPoint } from './trackViewPoints';

// A deterministic series with a few sharp spikes and dips and stretches without values.
function noisySeries(n: number, seed = 7): Float64Array {
  let s = seed;
  const rnd = () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
  const v = new Float64Array(n);
  for (let i = 0; i < n; i++) v[i] = 100 + 20 * Math.sin(i / 500) + rnd() * 5;
  for (const [at, value] of [[1234, 900], [55_555, -300], [99_998, 700]] as const) if (at < n) v[at] = value;
  for (let i = 20_000; i < Math.min(n, 21_500); i++) v[i] = NaN;
  return v;
}

function columnOf(index: number, n: number, columns: number): number {
  return Math.min(columns - 1, Math.floor((index * columns) / (n - 1)));
}

describe('decimate', () => {
  it('draws every point of a series that fits two per column, absent values as null', () => {
    const values = Float64Array.from([3, NaN, 5, 1]);
    expect(decimate(values, 2)).toEqual([
      { index: 0, value: 3 },
      { index: 1, value: null },
      { index: 2, value: 5 },
      { index: 3, value: 1 },
    ]);
  });

  it.each([
    [100_000, 1150],
    [100_000, 37],
    [5_001, 2_400],
    [1_000_003, 640],
  ])('keeps every column extreme of %i points over %i columns, in index order', (n, columns) => {
    const values = noisySeries(n);
    const entries = decimate(values, columns);

    // Brute force: each column's minimum and maximum over the full series.
    const lows = new Array<number>(columns).fill(Infinity);
    const highs = new Array<number>(columns).fill(-Infinity);
    const counts = new Array<number>(columns).fill(0);
    for (let i = 0; i < n; i++) {
      const c = columnOf(i, n, columns);
      counts[c]++;
      if (Number.isNaN(values[i])) continue;
      lows[c] = Math.min(lows[c], values[i]);
      highs[c] = Math.max(highs[c], values[i]);
    }
    const drawn = new Map<number, ChartEntry[]>();
    for (const e of entries) {
      const c = columnOf(e.index, n, columns);
      drawn.set(c, [...(drawn.get(c) ?? []), e]);
    }
    for (let c = 0; c < columns; c++) {
      if (counts[c] === 0) continue;
      const mine = drawn.get(c) ?? [];
      expect(mine.length, `column ${c}`).toBeGreaterThanOrEqual(1);
      expect(mine.length).toBeLessThanOrEqual(2);
      const present = mine.filter((e) => e.value !== null).map((e) => e.value as number);
      if (lows[c] === Infinity) {
        expect(present).toEqual([]);
      } else {
        expect(Math.min(...present)).toBe(lows[c]);
        expect(Math.max(...present)).toBe(highs[c]);
      }
    }
    // Each entry's value is its own point's value, and the indices rise strictly.
    for (let k = 0; k < entries.length; k++) {
      const e = entries[k];
      expect(e.value).toBe(Number.isNaN(values[e.index]) ? null : values[e.index]);
      if (k > 0) expect(e.index).toBeGreaterThan(entries[k - 1].index);
    }
    expect(entries.length).toBeLessThanOrEqual(2 * columns);
  });

  it('keeps the spikes, the dips and the full value range', () => {
    const values = noisySeries(100_000);
    const entries = decimate(values, 300);
    const kept = new Map(entries.map((e) => [e.index, e.value]));
    expect(kept.get(1234)).toBe(900);
    expect(kept.get(55_555)).toBe(-300);
    expect(kept.get(99_998)).toBe(700);
    const present = entries.filter((e) => e.value !== null).map((e) => e.value as number);
    expect(Math.min(...present)).toBe(-300);
    expect(Math.max(...present)).toBe(900);
  });

  it('leaves one empty entry per column of a gap, so the gap is still crossed point by point', () => {
    const n = 100_000;
    const values = noisySeries(n);
    const entries = decimate(values, 1000);
    const gap = entries.filter((e) => e.index >= 20_000 && e.index < 21_500);
    expect(gap.length).toBeGreaterThan(10);
    expect(gap.every((e) => e.value === null)).toBe(true);
  });

  it('follows the width: more columns, more entries, and nothing without a width', () => {
    const values = noisySeries(50_000);
    expect(decimate(values, 0)).toEqual([]);
    expect(decimate(new Float64Array(0), 500)).toEqual([]);
    expect(decimate(values, 200).length).toBeLessThan(decimate(values, 800).length);
    expect(decimate(values, 800).length).toBeLessThanOrEqual(1600);
  });

  it('keeps two points of a flat column and the one value of a column that has only one', () => {
    const flat = new Float64Array(1000).fill(4);
    const entries = decimate(flat, 10);
    expect(entries).toHaveLength(20);
    expect(entries.every((e) => e.value === 4)).toBe(true);

    const lonely = new Float64Array(1000).fill(NaN);
    lonely[505] = 8;
    const one = decimate(lonely, 10).filter((e) => e.value !== null);
    expect(one).toEqual([{ index: 505, value: 8 }]);
  });
});

describe('indexAtPixel', () => {
  // The slow answer: the point whose position lies nearest to the pointer, the later one on a tie.
  function bruteForce(x: number, left: number, width: number, n: number): number | null {
    if (x < left || x > left + width) return null;
    if (n === 1) return 0;
    let best = 0;
    for (let k = 1; k < n; k++) {
      const d = Math.abs(left + (k / (n - 1)) * width - x);
      const bestD = Math.abs(left + (best / (n - 1)) * width - x);
      if (d <= bestD) best = k;
    }
    return best;
  }

  it.each([
    [2, 300],
    [7, 1145],
    [1_000, 655],
    [100_000, 1145],
  ])('matches a scan of all %i point positions over %i pixels', (n, width) => {
    const left = 45;
    let s = 3;
    for (let k = 0; k < 400; k++) {
      s = (s * 48271) % 2147483647;
      const x = left - 5 + (s / 2147483647) * (width + 10);
      expect(indexAtPixel(x, left, width, n), `x=${x}`).toBe(bruteForce(x, left, width, n));
    }
    expect(indexAtPixel(left, left, width, n)).toBe(0);
    expect(indexAtPixel(left + width, left, width, n)).toBe(n - 1);
  });

  it('puts a single point under the whole plot and nothing under an empty track', () => {
    expect(indexAtPixel(50, 45, 300, 1)).toBe(0);
    expect(indexAtPixel(44, 45, 300, 1)).toBeNull();
    expect(indexAtPixel(100, 45, 300, 0)).toBeNull();
    expect(indexAtPixel(100, 45, 0, 10)).toBeNull();
  });
});

describe('nearestSorted', () => {
  it('finds the nearest of ascending values, the lower one on a tie', () => {
    const xs = [0, 4, 10, 11, 30];
    const at = (k: number) => xs[k];
    expect([-3, 0, 2, 3, 7, 8, 10.4, 10.6, 29, 99].map((t) => nearestSorted(xs.length, at, t))).toEqual([
      0, 0, 0, 1, 1, 2, 2, 3, 4, 4,
    ]);
    expect(nearestSorted(0, at, 5)).toBe(-1);
  });
});

describe('tickCandidates', () => {
  it('offers every point of a short track and thins a long one, keeping both ends', () => {
    expect(tickCandidates(5, 1000)).toEqual([0, 1, 2, 3, 4]);
    expect(tickCandidates(1, 1000)).toEqual([0]);
    const long = tickCandidates(1_000_000, 1000);
    expect(long[0]).toBe(0);
    expect(long[long.length - 1]).toBe(999_999);
    expect(long.length).toBeLessThanOrEqual(252);
  });
});

describe('chart figures', () => {
  const point = (fields: Partial<TrackViewPoint>) => viewPoint(0, fields);

  it('averages present values with every point counting once, and finds the maximum', () => {
    const points = [point({ heart_rate: 140 }), point({}), point({ heart_rate: 143 })];
    const stats = chartStats(chartValues(points, 'heart_rate'));
    expect(stats).toEqual({ average: 141.5, maximum: 143 });
    expect(formatChartValue(stats.average, 'heart_rate')).toBe('142');
    expect(chartStats(chartValues([point({})], 'power'))).toEqual({ average: null, maximum: null });
  });

  it.each([
    [18, 'speed', '18.0'],
    [5 * 3.6, 'speed', '18.0'],
    [0.04, 'speed', '0.0'],
    [141.5, 'heart_rate', '142'],
    [-0.5, 'elevation', '0'],
    [-0.4, 'temperature', '0'],
    [-1.5, 'temperature', '-1'],
    [null, 'power', '--'],
  ] as const)('shows %s on the %s chart as %s', (value, key, text) => {
    expect(formatChartValue(value, key)).toBe(text);
  });

  it('converts speed once, null staying null', () => {
    const values = chartValues([point({ speed: 5 }), point({})], 'speed', 3.6);
    expect(formatChartValue(values[0], 'speed')).toBe('18.0');
    expect(Number.isNaN(values[1])).toBe(true);
  });
});

describe('thinTicks', () => {
  const width = (label: number) => 6 * String(label).length;
  const size = (text: string) => 6 * text.length;
  const written = (i: number) => String(i * 10);

  it('keeps labels apart, always with the first and the last, pulled inside the axis', () => {
    const candidates = Array.from({ length: 400 }, (_, i) => i);
    const at = (i: number) => 45 + (i / 399) * 600;
    const shown = thinTicks(candidates, at, written, size, 45, 645);
    expect(shown[0]).toBe(0);
    expect(shown[shown.length - 1]).toBe(399);
    // Each label keeps 5 pixels from the next (the first and last ones moved inside the axis).
    const placed = shown.map((i, k) => {
      const w = width(i * 10);
      let x = at(i);
      if (k === 0) x = Math.max(x, 45 + w / 2);
      if (k === shown.length - 1) x = Math.min(x, 645 - w / 2);
      return [x - w / 2, x + w / 2];
    });
    for (let k = 1; k < placed.length; k++) expect(placed[k][0] - placed[k - 1][1]).toBeGreaterThanOrEqual(5);
    expect(shown.length).toBeGreaterThan(10);
  });

  it('shows every label that fits and a single one alone', () => {
    expect(thinTicks([0, 1, 2], (i) => 100 + i * 100, String, () => 20, 0, 400)).toEqual([0, 1, 2]);
    expect(thinTicks([0], () => 300, String, () => 20, 45, 645)).toEqual([0]);
    expect(thinTicks([], () => 0, String, () => 0, 0, 10)).toEqual([]);
  });

  it('never writes one distance twice where the points stand unevenly', () => {
    // Two points per 100 m, with room for every label: they would read 0.0 0.0 0.1 0.1 ... 2.0.
    const km = Array.from({ length: 41 }, (_, i) => (Math.floor(i / 2) / 10).toFixed(1));
    const candidates = km.map((_, i) => i);
    const shown = thinTicks(candidates, (i) => 45 + i * 40, (i) => km[i], size, 45, 1645);
    const labels = shown.map((i) => km[i]);
    expect(new Set(labels).size).toBe(labels.length);
    expect(shown[0]).toBe(0);
    expect(shown.at(-1)).toBe(40);
    expect(labels).toHaveLength(21);
  });
});
