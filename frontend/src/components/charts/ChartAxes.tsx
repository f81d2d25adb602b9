import type { ChartFrame } from '@/lib/chartFrame';
import { AXIS_LABEL_SIZE } from '@/lib/valueAxis';

// The axes keep the class names and the geometry the charts have always drawn with: a tick mark
// of 6 pixels, then 2 before its label.
const TICK_SIZE = 6;
const TICK_MARGIN = 2;
const AXIS_STROKE = '#666';
const AXIS_TICK = { fontSize: AXIS_LABEL_SIZE, fill: '#666' } as const;
const AXIS_TITLE = { fontSize: AXIS_LABEL_SIZE, fill: '#888' } as const;

/**
 * The distance axis under the plot: a mark and a label at each of `ticks` (point indices), the
 * end labels pulled inside the plot's width, and `title` at its right end.
 */
export function DistanceAxis({
  frame,
  ticks,
  label,
  width,
  title,
}: {
  frame: ChartFrame;
  ticks: readonly number[];
  label: (index: number) => string;
  width: (text: string) => number;
  title?: string;
}) {
  const y = frame.top + frame.height;
  const lo = frame.left;
  const hi = frame.left + frame.width;
  return (
    <g className="recharts-layer recharts-cartesian-axis recharts-xAxis xAxis">
      <line className="recharts-cartesian-axis-line" stroke={AXIS_STROKE} fill="none" x1={lo} y1={y} x2={hi} y2={y} />
      <g className="recharts-cartesian-axis-ticks recharts-xAxis-tick-labels">
        {ticks.map((tick) => {
          const x = frame.x(tick);
          const text = label(tick);
          const half = width(text) / 2;
          const at = Math.min(Math.max(x, lo + half), hi - half);
          return (
            <g key={tick} className="recharts-layer recharts-cartesian-axis-tick">
              <line className="recharts-cartesian-axis-tick-line" stroke={AXIS_STROKE} fill="none" x1={x} y1={y + TICK_SIZE} x2={x} y2={y} />
              <text className="recharts-text recharts-cartesian-axis-tick-value" x={at} y={y + TICK_SIZE + TICK_MARGIN} dy="0.71em" textAnchor="middle" {...AXIS_TICK}>
                {text}
              </text>
            </g>
          );
        })}
      </g>
      {title !== undefined && (
        <text className="recharts-text recharts-label" x={hi} y={y + 30} textAnchor="end" {...AXIS_TITLE}>
          {title}
        </text>
      )}
    </g>
  );
}

/**
 * The value axis left of the plot, `width` pixels wide: a mark and a label at each of the frame's
 * value ticks, and `unit` written upwards in a band `unitBand` pixels wide along its left side.
 */
export function ValueAxis({ frame, width, unit, unitBand }: { frame: ChartFrame; width: number; unit: string; unitBand: number }) {
  const x = frame.left;
  const middle = frame.top + frame.height / 2;
  const unitX = frame.left - width + unitBand / 2;
  return (
    <g className="recharts-layer recharts-cartesian-axis recharts-yAxis yAxis">
      <line className="recharts-cartesian-axis-line" stroke={AXIS_STROKE} fill="none" x1={x} y1={frame.top} x2={x} y2={frame.top + frame.height} />
      <g className="recharts-cartesian-axis-ticks recharts-yAxis-tick-labels">
        {frame.valueTicks.map((tick) => {
          const y = frame.y(tick);
          return (
            <g key={tick} className="recharts-layer recharts-cartesian-axis-tick">
              <line className="recharts-cartesian-axis-tick-line" stroke={AXIS_STROKE} fill="none" x1={x - TICK_SIZE} y1={y} x2={x} y2={y} />
              <text className="recharts-text recharts-cartesian-axis-tick-value" x={x - TICK_SIZE - TICK_MARGIN} y={y} dy="0.355em" textAnchor="end" {...AXIS_TICK}>
                {String(tick)}
              </text>
            </g>
          );
        })}
      </g>
      <text
        className="recharts-text recharts-label"
        x={unitX}
        y={middle}
        dy="0.355em"
        textAnchor="middle"
        transform={`rotate(-90, ${unitX}, ${middle})`}
        {...AXIS_TITLE}
      >
        {unit}
      </text>
    </g>
  );
}
