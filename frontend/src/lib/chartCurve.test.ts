import { monotoneAreaPaths, round } from './chartCurve';

/** The curve's pieces as [x0, y0, c1x, c1y, c2x, c2y, x1, y1]; a straight piece has its ends as controls. */
function pieces(line: string): number[][] {
  const commands = line.match(/[MCL][^MCL]*/g)!;
  const numbers = (c: string) => c.slice(1).split(',').map(Number);
  let [x, y] = numbers(commands[0]);
  return commands.slice(1).map((c) => {
    const v = numbers(c);
    const piece = c[0] === 'L' ? [x, y, x, y, v[0], v[1], v[0], v[1]] : [x, y, ...v];
    [x, y] = [piece[6], piece[7]];
    return piece;
  });
}

describe('monotoneAreaPaths', () => {
  const xs = [0, 1, 2, 3, 4, 5, 6, 7];
  const ys = [10, 10, 30, 5, 5, NaN, 20, 18];

  it('passes through every present value, bridging the absent one, without overshooting', () => {
    const { line } = monotoneAreaPaths(xs, ys, 40);
    const ps = pieces(line);
    const present = xs.filter((_, i) => !Number.isNaN(ys[i]));
    expect(ps.map((p) => p[6])).toEqual(present.slice(1));
    expect(ps.map((p) => p[7])).toEqual(ys.filter((y) => !Number.isNaN(y)).slice(1));
    for (const [, y0, , c1, , c2, , y1] of ps) {
      // Monotone in each piece: the control points stay between its two ends, so a flat stretch
      // stays flat and no bump appears beside a spike.
      for (const c of [c1, c2]) {
        expect(c).toBeGreaterThanOrEqual(Math.min(y0, y1) - 1e-9);
        expect(c).toBeLessThanOrEqual(Math.max(y0, y1) + 1e-9);
      }
    }
  });

  it('closes the area along the base under the first and the last point', () => {
    const { line, area } = monotoneAreaPaths(xs, ys, 40);
    expect(area).toBe(`${line}L7,40L0,40Z`);
  });

  it.each([
    ['no value', [0, 1], [NaN, NaN], '', ''],
    ['one value', [3], [8], 'M3,8', 'M3,8L3,2L3,2Z'],
    ['two values', [0, 2], [8, 4], 'M0,8L2,4', 'M0,8L2,4L2,2L0,2Z'],
    ['a repeated point', [1, 1, 2], [5, 5, 6], 'M1,5L2,6', 'M1,5L2,6L2,2L1,2Z'],
  ])('draws %s', (_name, x, y, line, area) => {
    expect(monotoneAreaPaths(x, y, 2)).toEqual({ line, area });
  });
});

describe('round', () => {
  it('writes the same text as the fraction rounded to thousandths would', () => {
    const reference = (v: number) => String(Math.round(v * 1000) / 1000);
    const edges = [0, -0, 0.0004, -0.0004, 0.0005, -0.0005, -0.5, 0.05, 0.005, 1.005, 2.675, 99.999, -1234.5678,
      1e12 + 0.25, -1e14, 1e15, -1e16, 1e300, NaN, Infinity, -Infinity];
    // A fixed walk over pixel-sized and tiny coordinates, both signs, so that every digit count shows.
    const walk: number[] = [];
    let x = 0.123456789;
    for (let i = 0; i < 20000; i++) {
      x = (x * 9301 + 49297) % 233280;
      walk.push(((x / 233280) - 0.3) * (i % 3 === 0 ? 3 : 4000));
    }
    for (const v of [...edges, ...walk]) expect(round(v)).toBe(reference(v));
  });
});
