import { simplifyLine } from './simplifyLine';

function line(coords: [number, number][]): { xs: Float64Array; ys: Float64Array } {
  return { xs: Float64Array.from(coords, (c) => c[0]), ys: Float64Array.from(coords, (c) => c[1]) };
}

/** A wandering line of n points about `step` pixels apart, with a colour per point. */
function wander(n: number, step: number, colorOf: (i: number) => number) {
  const coords: [number, number][] = [];
  let x = 0;
  let y = 0;
  for (let i = 0; i < n; i++) {
    const heading = Math.sin(i / 50) * 3;
    x += Math.cos(heading) * step;
    y += Math.sin(heading) * step;
    coords.push([x, y]);
  }
  return { ...line(coords), colors: Uint8Array.from({ length: n }, (_, i) => colorOf(i)) };
}

function checkInvariants(xs: Float64Array, ys: Float64Array, kept: Uint32Array, colors?: Uint8Array, from = 0, to = xs.length - 1) {
  expect(kept[0]).toBe(from);
  expect(kept[kept.length - 1]).toBe(to);
  const faults: string[] = [];
  for (let j = 1; j < kept.length; j++) {
    const anchor = kept[j - 1];
    if (kept[j] <= anchor) faults.push(`order at ${j}`);
    // Every dropped point lies within one pixel of the kept point before it.
    for (let i = anchor + 1; i < kept[j]; i++) {
      if (Math.hypot(xs[i] - xs[anchor], ys[i] - ys[anchor]) >= 1) faults.push(`point ${i} too far`);
    }
    // A point kept for leaving the pixel follows the colour its run of dropped points ended with.
    const left = Math.hypot(xs[kept[j]] - xs[anchor], ys[kept[j]] - ys[anchor]) >= 1;
    if (colors && left && kept[j] > anchor + 1 && colors[kept[j] - 1] !== colors[anchor]) faults.push(`colour before ${kept[j]}`);
  }
  expect(faults).toEqual([]);
}

describe('simplifyLine', () => {
  it('keeps every point of a line whose points lie a pixel or more apart', () => {
    const { xs, ys, colors } = wander(500, 1.5, (i) => i % 256);
    expect(Array.from(simplifyLine(xs, ys, 1, 1, colors))).toEqual(Array.from({ length: 500 }, (_, i) => i));
  });

  it('bounds the error and keeps the colour at the end of each pixel, however the colours change', () => {
    const cases = [
      { name: 'one colour', colorOf: () => 7 },
      { name: 'a slow ramp', colorOf: (i: number) => Math.floor(i / 400) % 256 },
      { name: 'noise', colorOf: (i: number) => (i * 7919) % 256 },
    ];
    for (const { colorOf } of cases) {
      const { xs, ys, colors } = wander(20000, 0.05, colorOf);
      const kept = simplifyLine(xs, ys, 1, 1, colors);
      checkInvariants(xs, ys, kept, colors);
      // Bounded by the line's length in pixels (1000 here), not by its 20000 points.
      expect(kept.length).toBeLessThanOrEqual(2 * 1000 + 2);
    }
  });

  it('keeps a change of colour that lasts, even inside one pixel', () => {
    // 100 points within half a pixel, the colour stepping from 1 to 2 halfway, then a far point.
    const coords: [number, number][] = Array.from({ length: 100 }, (_, i) => [i * 0.005, 0]);
    coords.push([10, 0]);
    const { xs, ys } = line(coords);
    const colors = Uint8Array.from(coords, (_, i) => (i < 50 ? 1 : 2));
    const kept = Array.from(simplifyLine(xs, ys, 1, 1, colors));
    expect(kept).toEqual([0, 99, 100]);
  });

  it('works in the units that scale turns into pixels, and on a stretch of the line', () => {
    const { xs, ys } = wander(5000, 0.5, () => 0);
    const scale = 1 / 1e-6;
    const small = { xs: xs.map((v) => v * 1e-6), ys: ys.map((v) => v * 1e-6) };
    expect(Array.from(simplifyLine(small.xs, small.ys, scale, 1))).toEqual(Array.from(simplifyLine(xs, ys, 1, 1)));
    const kept = simplifyLine(xs, ys, 1, 1, undefined, 1200, 3400);
    checkInvariants(xs, ys, kept, undefined, 1200, 3400);
    expect(Array.from(simplifyLine(xs, ys, 1, 1, undefined, 9, 9))).toEqual([9]);
  });

  it('keeps both ends of a line that stays inside one pixel', () => {
    const { xs, ys } = line([[0, 0], [0.1, 0], [0.2, 0.1], [0.1, 0.1]]);
    expect(Array.from(simplifyLine(xs, ys, 1, 1))).toEqual([0, 3]);
  });

  it('never keeps a point without a position, at the ends of a range or inside it', () => {
    const { xs, ys } = line([[NaN, NaN], [0, 0], [5, 0], [NaN, 3], [10, 0], [10, 0.2], [Infinity, 0], [15, 0], [NaN, NaN]]);
    const colors = Uint8Array.from([0, 0, 0, 1, 1, 2, 3, 3, 3]);
    expect(Array.from(simplifyLine(xs, ys, 1, 1))).toEqual([1, 2, 4, 7]);
    // The colour a run ends with is that of its last point with a position.
    expect(Array.from(simplifyLine(xs, ys, 1, 1, colors))).toEqual([1, 2, 4, 5, 7]);
    expect(Array.from(simplifyLine(xs, ys, 1, 1, undefined, 3, 6))).toEqual([4, 5]);
    expect(Array.from(simplifyLine(xs, ys, 1, 1, undefined, 6, 6))).toEqual([]);
  });
});
