/**
 * The points of a line worth drawing at one zoom: a point is kept once it lies at least
 * `tolerance` pixels from the last kept one, so every dropped point lies within `tolerance` of
 * the kept point before it. With `colors`, the colour of a run of dropped points is not lost:
 * when the run's last point has another colour than the kept point it follows, that last point
 * is kept as well, so the line leaves every pixel in the colour it had there. What changes
 * colour within one pixel and changes back cannot be seen apart and is dropped. The first and
 * the last point of the range are always kept; a line's pieces therefore grow with its length
 * in pixels, not with its number of points.
 *
 * `xs` and `ys` are positions in any unit that `scale` turns into pixels; a point whose position
 * is not finite is never kept, so the line runs from the point before it to the point after it.
 */
export function simplifyLine(
  xs: Float64Array,
  ys: Float64Array,
  scale: number,
  tolerance: number,
  colors?: Uint8Array,
  from = 0,
  to = xs.length - 1,
): Uint32Array {
  const placed = (i: number) => Number.isFinite(xs[i]) && Number.isFinite(ys[i]);
  while (from <= to && !placed(from)) from++;
  while (to >= from && !placed(to)) to--;
  if (to < from) return new Uint32Array(0);
  const kept = new Uint32Array(to - from + 1);
  let count = 0;
  kept[count++] = from;
  let anchor = from;
  let last = from;
  const limit = (tolerance / scale) ** 2;
  for (let i = from + 1; i <= to; i++) {
    if (!placed(i)) continue;
    const dx = xs[i] - xs[anchor];
    const dy = ys[i] - ys[anchor];
    if (dx * dx + dy * dy >= limit) {
      if (colors && last > anchor && colors[last] !== colors[anchor]) kept[count++] = last;
      kept[count++] = i;
      anchor = i;
    }
    last = i;
  }
  if (anchor !== to) kept[count++] = to;
  return kept.slice(0, count);
}
