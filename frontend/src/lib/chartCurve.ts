// The charts' curve drawn from the thinned series directly: the chart library's own area walks
// every drawn entry through its data handling again on each of its render passes, which on a
// long track costs more than all the rest of a chart.

/** SVG path texts of a curve and of the area between it and a horizontal base line. */
export interface CurvePaths {
  line: string;
  area: string;
}

/**
 * A coordinate to three decimals, the text of `String(Math.round(v * 1000) / 1000)`, from the
 * integer number of thousandths: a chart's paths take some ten thousand of them on each draw,
 * and integers turn into text several times faster than fractions.
 */
export function round(v: number): string {
  const k = Math.round(v * 1000);
  // Beyond 15 digits, and for NaN and the infinities, the fraction's own text.
  if (!(Math.abs(k) < 1e15)) return String(k / 1000);
  const a = k < 0 ? -k : k;
  const whole = Math.floor(a / 1000);
  const frac = a - whole * 1000;
  const head = k < 0 ? `-${whole}` : `${whole}`;
  if (frac === 0) return head;
  if (frac % 100 === 0) return `${head}.${frac / 100}`;
  if (frac % 10 === 0) return `${head}${frac < 100 ? '.0' : '.'}${frac / 10}`;
  return `${head}${frac < 10 ? '.00' : frac < 100 ? '.0' : '.'}${frac}`;
}

// Monotone cubic interpolation in x (Steffen, 1990), as the chart library's "monotone" curve
// draws it: the curve passes through every point, never overshoots between two of them, and is
// written as one Bézier piece per pair of points.
function sign(x: number): number {
  return x < 0 ? -1 : 1;
}

/** Tangent at point 1 of three consecutive points. */
function innerSlope(x0: number, y0: number, x1: number, y1: number, x2: number, y2: number): number {
  const h0 = x1 - x0;
  const h1 = x2 - x1;
  const s0 = (y1 - y0) / (h0 || (h1 < 0 ? -0 : 0));
  const s1 = (y2 - y1) / (h1 || (h0 < 0 ? -0 : 0));
  const p = (s0 * h1 + s1 * h0) / (h0 + h1);
  return (sign(s0) + sign(s1)) * Math.min(Math.abs(s0), Math.abs(s1), 0.5 * Math.abs(p)) || 0;
}

/** Tangent at an end, from the piece's slope and the tangent at its other end. */
function endSlope(x0: number, y0: number, x1: number, y1: number, t: number): number {
  const h = x1 - x0;
  return h ? ((3 * (y1 - y0)) / h - t) / 2 : t;
}

/** Appends the pieces through the points (after the first, which the caller has moved to). */
function appendMonotone(out: string[], xs: ArrayLike<number>, ys: ArrayLike<number>, count: number): void {
  if (count === 2) {
    out.push(`L${round(xs[1])},${round(ys[1])}`);
    return;
  }
  if (count < 2) return;
  const tangents = new Float64Array(count);
  for (let i = 1; i < count - 1; i++) tangents[i] = innerSlope(xs[i - 1], ys[i - 1], xs[i], ys[i], xs[i + 1], ys[i + 1]);
  tangents[0] = endSlope(xs[0], ys[0], xs[1], ys[1], tangents[1]);
  tangents[count - 1] = endSlope(xs[count - 2], ys[count - 2], xs[count - 1], ys[count - 1], tangents[count - 2]);
  for (let i = 1; i < count; i++) {
    const x0 = xs[i - 1];
    const y0 = ys[i - 1];
    const x1 = xs[i];
    const y1 = ys[i];
    const dx = (x1 - x0) / 3;
    out.push(
      `C${round(x0 + dx)},${round(y0 + dx * tangents[i - 1])},${round(x1 - dx)},${round(y1 - dx * tangents[i])},${round(x1)},${round(y1)}`,
    );
  }
}

/**
 * The curve through the points (x ascending; NaN y marks a point without a value, which the
 * curve bridges) and the area down to `baseY`, closed. Repeated points are drawn once.
 * Empty texts when no point has a value.
 */
export function monotoneAreaPaths(xs: ArrayLike<number>, ys: ArrayLike<number>, baseY: number): CurvePaths {
  const px: number[] = [];
  const py: number[] = [];
  for (let i = 0; i < xs.length; i++) {
    const x = xs[i];
    const y = ys[i];
    if (Number.isNaN(y) || Number.isNaN(x)) continue;
    const last = px.length - 1;
    if (last >= 0 && px[last] === x && py[last] === y) continue;
    px.push(x);
    py.push(y);
  }
  const count = px.length;
  if (count === 0) return { line: '', area: '' };
  const top: string[] = [`M${round(px[0])},${round(py[0])}`];
  appendMonotone(top, px, py, count);
  const line = top.join('');
  // The base is straight: back from under the last point to under the first.
  const base = `L${round(px[count - 1])},${round(baseY)}L${round(px[0])},${round(baseY)}`;
  return { line, area: `${line}${base}Z` };
}
