import type { Channel } from '@/lib/channels';
import { formatChartValue, formatKilometres } from '@/lib/chartSeries';
import type { PlotBox } from '@/lib/chartFrame';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { presentAt } from './PointDot';
import { usePointerHover } from './pointerHover';

/** The hovered point's distance and this chart's value for it. */
export function ChartTooltip({ distance, value, channel, unit }: { distance: number; value: number; channel: Channel; unit: string }) {
  return (
    <div className="rounded-md border bg-popover px-3 py-2 text-popover-foreground shadow-md" data-testid="chart-tooltip">
      <div className="text-xs text-muted-foreground">{`${formatKilometres(distance)} km`}</div>
      <div className="text-sm font-medium">{`${formatChartValue(value, channel)} ${unit}`}</div>
    </div>
  );
}

// Room the tooltip takes, so that it turns to the other side of the cursor before it would leave
// the plot, without measuring it on every move.
const TOOLTIP_OFFSET = 10;
const TOOLTIP_HEIGHT = 52;
const tooltipWidth = (lines: string[]) => 26 + 7.5 * Math.max(...lines.map((l) => l.length));

/** The tooltip beside the cursor, for the point the pointer is over in any of the charts. */
export function HoverTooltip({
  points,
  values,
  channel,
  unit,
  box,
}: {
  points: readonly TrackViewPoint[];
  values: Float64Array;
  channel: Channel;
  unit: string;
  box: PlotBox;
}) {
  const hover = usePointerHover();
  if (hover === null || !presentAt(values, hover.index)) return null;
  const n = values.length;
  const x = box.left + (n <= 1 ? box.width / 2 : (hover.index / (n - 1)) * box.width);
  const y = box.top + hover.down * box.height;
  const value = values[hover.index];
  const distance = points[hover.index].distance;
  const width = tooltipWidth([`${formatKilometres(distance)} km`, `${formatChartValue(value, channel)} ${unit}`]);
  const left = x + TOOLTIP_OFFSET + width > box.left + box.width ? Math.max(box.left, x - TOOLTIP_OFFSET - width) : x + TOOLTIP_OFFSET;
  const top = Math.max(box.top, Math.min(y + TOOLTIP_OFFSET, box.top + box.height - TOOLTIP_HEIGHT));
  return (
    <div
      className="pointer-events-none absolute top-0 left-0 z-10 will-change-transform"
      style={{ transform: `translate(${left}px, ${top}px)` }}
    >
      <ChartTooltip distance={distance} value={value} channel={channel} unit={unit} />
    </div>
  );
}
