/**
 * What a chart's curve bitmap shows, in the chart's CSS pixels: the points the curve passes (y
 * NaN where a value is absent), the y of the area's base, the top and bottom of the area's box
 * that its gradient spans, the curve's colour as `#rrggbb`, and the bitmap's size, `ratio`
 * device pixels to a CSS pixel.
 */
export interface CurvePicture {
  xs: Float64Array;
  ys: Float64Array;
  base: number;
  top: number;
  bottom: number;
  color: string;
  width: number;
  height: number;
  ratio: number;
}

// The fill's opacity, and its gradient's stops: [offset down the area's box, opacity].
export const AREA_OPACITY = 0.6;
export const AREA_STOPS: readonly (readonly [number, number])[] = [
  [0.05, 0.8],
  [0.95, 0.1],
];
export const LINE_WIDTH = 2;

/** `#rrggbb` at `opacity`. */
function withOpacity(color: string, opacity: number): string {
  const rgb = [1, 3, 5].map((at) => parseInt(color.slice(at, at + 2), 16));
  return `rgba(${rgb.join(', ')}, ${opacity})`;
}

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/**
 * Paints `picture` into the canvas, sized to it, on the page's thread or in a worker. Straight
 * between the points: two a pixel column, a curve through them looks the same, and the bitmap's
 * rasterizer fills and strokes a few thousand segments instead of many more.
 */
export function paintCurve(canvas: HTMLCanvasElement | OffscreenCanvas, picture: CurvePicture): void {
  const { xs, ys, base, top, bottom, color, width, height, ratio } = picture;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const g = canvas.getContext('2d') as Context2D | null;
  if (!g || typeof Path2D !== 'function') return;
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  const line = new Path2D();
  let first = NaN;
  let last = NaN;
  for (let i = 0; i < xs.length; i++) {
    if (Number.isNaN(ys[i])) continue;
    if (Number.isNaN(first)) {
      first = xs[i];
      line.moveTo(xs[i], ys[i]);
    } else line.lineTo(xs[i], ys[i]);
    last = xs[i];
  }
  if (Number.isNaN(first)) return;
  const area = new Path2D(line);
  area.lineTo(last, base);
  area.lineTo(first, base);
  area.closePath();
  const fill = g.createLinearGradient(0, top, 0, bottom);
  for (const [offset, opacity] of AREA_STOPS) fill.addColorStop(offset, withOpacity(color, opacity));
  g.globalAlpha = AREA_OPACITY;
  g.fillStyle = fill;
  g.fill(area);
  g.globalAlpha = 1;
  g.lineWidth = LINE_WIDTH;
  g.miterLimit = 4;
  g.strokeStyle = color;
  g.stroke(line);
}

/** What the page tells the curve painter: a canvas handed over, a picture to paint into it, or the canvas let go. */
export type CurvePaintMessage =
  | { kind: 'adopt'; id: number; canvas: OffscreenCanvas }
  | { kind: 'paint'; id: number; seq: number; picture: CurvePicture }
  | { kind: 'release'; id: number };

/** The painter's answer: every paint up to `seq` is on its canvas. */
export interface CurvePaintedMessage {
  seq: number;
}
