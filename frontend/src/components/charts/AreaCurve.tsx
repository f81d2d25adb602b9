import { useLayoutEffect, useRef, useState } from 'react';
import { monotoneAreaPaths, type CurvePaths } from '@/lib/chartCurve';
import type { ChartFrame } from '@/lib/chartFrame';
import type { ChartEntry } from '@/lib/chartSeries';
import { AREA_OPACITY, AREA_STOPS, LINE_WIDTH, paintCurve, type CurvePicture } from '@/lib/curvePaint';
import { handedOver, offThreadCurve, type OffThreadCurve } from '@/lib/curvePainter';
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

/**
 * The curve and its area painted once into a bitmap under the chart's SVG: a repaint of any part
 * of the plot copies pixels instead of stroking the curve anew. A bitmap costs tens of
 * milliseconds to paint, so each chart's is painted by a worker where the page can hand its
 * canvas over, and otherwise waits its turn in a task of its own after the charts have drawn;
 * until then the old bitmap stays hidden, never an old curve over new axes.
 */
export function CurvePixels({ shape, color, width, height }: { shape: AreaShape; color: string; width: number; height: number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const painter = useRef<OffThreadCurve | null>(null);
  // A new canvas, painted on the page's thread, once the painter of the one before is lost.
  const [generation, setGeneration] = useState(0);
  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element) return;
    // A canvas handed over before (an effect run again on the same element) takes a new one.
    if (handedOver(element)) {
      setGeneration((g) => g + 1);
      return;
    }
    const curve = offThreadCurve(element, () => setGeneration((g) => g + 1));
    painter.current = curve;
    return () => {
      curve?.release();
      painter.current = null;
    };
  }, [generation]);
  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element) return;
    element.style.visibility = 'hidden';
    const { xs, ys, base, top, bottom } = shape;
    const picture: CurvePicture = { xs, ys, base, top, bottom, color, width, height, ratio: window.devicePixelRatio || 1 };
    const show = () => (element.style.visibility = '');
    const curve = painter.current;
    if (curve === null && handedOver(element)) return;
    if (curve === null) return curvePaints.add(() => (paintCurve(element, picture), show()));
    let current = true;
    curvePaints.hold(curve.paint(picture).then(() => void (current && show())));
    return () => {
      current = false;
    };
  }, [shape, color, width, height, generation]);
  return <canvas key={generation} ref={canvas} className="pointer-events-none absolute top-0 left-0" style={{ width, height }} aria-hidden />;
}
