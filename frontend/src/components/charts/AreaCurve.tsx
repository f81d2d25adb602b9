import { useLayoutEffect, useRef } from 'react';
import { monotoneAreaPaths, type CurvePaths } from '@/lib/chartCurve';
import type { ChartFrame } from '@/lib/chartFrame';
import type { ChartEntry } from '@/lib/chartSeries';
import { curvePaints } from './paintQueue';

/**
 * The curve's two paths, and the top and bottom of the area's box, in the chart's pixels; with
 * the points the curve passes (y NaN where a value is absent) and the y of the area's base.
 */
export interface AreaShape {
  paths: CurvePaths;
  top: number;
  bottom: number;
  xs: Float64Array;
  ys: Float64Array;
  base: number;
}

/**
 * A monotone curve through the drawn entries, bridging absent values, over a fill down to the
 * value axis's base (0, or the range's end nearest to it).
 */
export function areaShape(frame: ChartFrame, entries: readonly ChartEntry[]): AreaShape {
  const [d0, d1] = frame.domain;
  const base = frame.y(d1 < 0 ? d1 : Math.max(d0, 0));
  const xs = new Float64Array(entries.length);
  const ys = new Float64Array(entries.length);
  let top = base;
  let bottom = base;
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i];
    xs[i] = frame.x(e.index);
    ys[i] = e.value === null ? NaN : frame.y(e.value);
    // A monotone curve never passes its points: they bound the area.
    if (ys[i] < top) top = ys[i];
    if (ys[i] > bottom) bottom = ys[i];
  }
  return { paths: monotoneAreaPaths(xs, ys, base), top, bottom, xs, ys, base };
}

// The fill's opacity, and its gradient's stops: [offset down the area's box, opacity].
const AREA_OPACITY = 0.6;
const AREA_STOPS: readonly (readonly [number, number])[] = [
  [0.05, 0.8],
  [0.95, 0.1],
];
const LINE_WIDTH = 2;

/**
 * The curve's paths in the chart's SVG, where they describe the curve; their pixels come from
 * CurvePixels, so that nothing the pointer moves over the plot has them stroked again.
 */
export function AreaCurve({ shape: { paths }, color, gradientId }: { shape: AreaShape; color: string; gradientId: string }) {
  if (paths.line === '') return null;
  return (
    <g className="recharts-layer recharts-area" visibility="hidden">
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
          {AREA_STOPS.map(([offset, opacity]) => (
            <stop key={offset} offset={offset} stopColor={color} stopOpacity={opacity} />
          ))}
        </linearGradient>
      </defs>
      <path strokeWidth={LINE_WIDTH} fill={`url(#${gradientId})`} fillOpacity={AREA_OPACITY} stroke="none" className="recharts-curve recharts-area-area" d={paths.area} />
      <path strokeWidth={LINE_WIDTH} fill="none" stroke={color} className="recharts-curve recharts-area-curve" d={paths.line} />
    </g>
  );
}

/** `#rrggbb` at `opacity`. */
function withOpacity(color: string, opacity: number): string {
  const rgb = [1, 3, 5].map((at) => parseInt(color.slice(at, at + 2), 16));
  return `rgba(${rgb.join(', ')}, ${opacity})`;
}

/**
 * The curve and its area painted once into a bitmap under the chart's SVG: a repaint of any part
 * of the plot copies pixels instead of stroking the curve anew. A bitmap costs tens of
 * milliseconds to paint, so each chart's waits its turn in a task of its own after the charts
 * have drawn; until then the old bitmap stays hidden, never an old curve over new axes.
 */
export function CurvePixels({ shape, color, width, height }: { shape: AreaShape; color: string; width: number; height: number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element) return;
    element.style.visibility = 'hidden';
    return curvePaints.add(() => {
      paintCurve(element, shape, color, width, height);
      element.style.visibility = '';
    });
  }, [shape, color, width, height]);
  return <canvas ref={canvas} className="pointer-events-none absolute top-0 left-0" style={{ width, height }} aria-hidden />;
}

function paintCurve(element: HTMLCanvasElement, shape: AreaShape, color: string, width: number, height: number): void {
  const g = element.getContext('2d');
  if (!g || typeof Path2D !== 'function') return;
  const ratio = window.devicePixelRatio || 1;
  element.width = Math.round(width * ratio);
  element.height = Math.round(height * ratio);
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  const { paths, top, bottom } = shape;
  if (paths.line === '') return;
  // Straight between the points: two a pixel column, a curve through them looks the same, and
  // the bitmap's rasterizer fills and strokes a few thousand segments instead of many more.
  const { line, area } = polylines(shape);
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

function polylines({ xs, ys, base }: AreaShape): { line: Path2D; area: Path2D } {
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
  const area = new Path2D(line);
  area.lineTo(last, base);
  area.lineTo(first, base);
  area.closePath();
  return { line, area };
}
