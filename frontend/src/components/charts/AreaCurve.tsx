import { useMemo } from 'react';
import { monotoneAreaPaths } from '@/lib/chartCurve';
import type { ChartFrame } from '@/lib/chartFrame';
import type { ChartEntry } from '@/lib/chartSeries';

/**
 * The curve through the drawn entries and its filled area: a monotone curve 2 pixels wide
 * bridging absent values, over a fill down to the value axis's base (0, or the range's end
 * nearest to it) at the chart's area opacity.
 */
export function AreaCurve({ frame, entries, color, fill }: { frame: ChartFrame; entries: readonly ChartEntry[]; color: string; fill: string }) {
  const paths = useMemo(() => {
    const [d0, d1] = frame.domain;
    const base = frame.y(d1 < 0 ? d1 : Math.max(d0, 0));
    const xs = new Float64Array(entries.length);
    const ys = new Float64Array(entries.length);
    for (let i = 0; i < entries.length; i++) {
      const e = entries[i];
      xs[i] = frame.x(e.index);
      ys[i] = e.value === null ? NaN : frame.y(e.value);
    }
    return monotoneAreaPaths(xs, ys, base);
  }, [entries, frame]);
  if (paths.line === '') return null;
  return (
    <g className="recharts-layer recharts-area">
      <path strokeWidth={2} fill={fill} fillOpacity={0.6} stroke="none" className="recharts-curve recharts-area-area" d={paths.area} />
      <path strokeWidth={2} fill="none" stroke={color} className="recharts-curve recharts-area-curve" d={paths.line} />
    </g>
  );
}
