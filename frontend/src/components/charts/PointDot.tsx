import type { ChartFrame } from '@/lib/chartFrame';

/** A point's value marked by a circle of radius 4 in a chart's plot. */
export function PointDot({
  frame,
  index,
  value,
  fill,
  fillOpacity,
  stroke,
  strokeWidth,
}: {
  frame: ChartFrame;
  index: number;
  value: number;
  fill: string;
  fillOpacity?: number;
  stroke: string;
  strokeWidth?: number;
}) {
  return (
    <g className="recharts-layer recharts-reference-dot">
      <circle
        className="recharts-dot recharts-reference-dot-dot"
        cx={frame.x(index)}
        cy={frame.y(value)}
        r={4}
        fill={fill}
        fillOpacity={fillOpacity}
        stroke={stroke}
        strokeWidth={strokeWidth}
      />
    </g>
  );
}

/** Whether point `index` has a value in the chart. */
export function presentAt(values: Float64Array, index: number): boolean {
  return index >= 0 && index < values.length && !Number.isNaN(values[index]);
}
