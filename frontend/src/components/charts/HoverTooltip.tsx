import { useContext, useEffect, useRef } from 'react';
import type { Channel } from '@/lib/channels';
import { formatChartValue, formatKilometres } from '@/lib/chartSeries';
import type { PlotBox } from '@/lib/chartFrame';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { presentAt } from './PointDot';
import { PointerContext } from './pointerHover';

// Room the tooltip takes, so that it turns to the other side of the cursor before it would leave
// the plot, without measuring it on every move.
const TOOLTIP_OFFSET = 10;
const TOOLTIP_HEIGHT = 52;
const tooltipWidth = (lines: string[]) => 26 + 7.5 * Math.max(...lines.map((l) => l.length));

/** The hovered point's distance and this chart's value for it: the tooltip's box and its two lines. */
function tooltipBox(): { box: HTMLDivElement; distance: Text; value: Text } {
  const box = document.createElement('div');
  box.className = 'rounded-md border bg-popover px-3 py-2 text-popover-foreground shadow-md';
  box.dataset.testid = 'chart-tooltip';
  const line = (className: string) => {
    const element = box.appendChild(document.createElement('div'));
    element.className = className;
    return element.appendChild(document.createTextNode(''));
  };
  return { box, distance: line('text-xs text-muted-foreground'), value: line('text-sm font-medium') };
}

/**
 * The tooltip beside the cursor, for the point the pointer is over in any of the charts. It
 * follows the pointer by itself, its text set as text: a move renders nothing.
 */
export function HoverTooltip({
  points,
  values,
  channel,
  unit,
  box: { left, top, width, height },
}: {
  points: readonly TrackViewPoint[];
  values: Float64Array;
  channel: Channel;
  unit: string;
  box: PlotBox;
}) {
  const layer = useRef<HTMLDivElement>(null);
  const cell = useContext(PointerContext);

  useEffect(() => {
    const holder = layer.current;
    if (!holder || !cell) return;
    const n = values.length;
    const tip = tooltipBox();
    const draw = () => {
      const hover = cell.get();
      if (hover === null || !presentAt(values, hover.index)) {
        holder.replaceChildren();
        return;
      }
      const x = left + (n <= 1 ? width / 2 : (hover.index / (n - 1)) * width);
      const y = top + hover.down * height;
      const distance = `${formatKilometres(points[hover.index].distance)} km`;
      const value = `${formatChartValue(values[hover.index], channel)} ${unit}`;
      const across = tooltipWidth([distance, value]);
      const at = x + TOOLTIP_OFFSET + across > left + width ? Math.max(left, x - TOOLTIP_OFFSET - across) : x + TOOLTIP_OFFSET;
      const down = Math.max(top, Math.min(y + TOOLTIP_OFFSET, top + height - TOOLTIP_HEIGHT));
      if (tip.distance.data !== distance) tip.distance.data = distance;
      if (tip.value.data !== value) tip.value.data = value;
      holder.style.transform = `translate(${at}px, ${down}px)`;
      if (tip.box.parentNode !== holder) holder.replaceChildren(tip.box);
    };
    draw();
    const unsubscribe = cell.subscribe(draw);
    return () => {
      unsubscribe();
      holder.replaceChildren();
    };
  }, [cell, points, values, channel, unit, left, top, width, height]);

  return <div ref={layer} className="pointer-events-none absolute top-0 left-0 z-10 will-change-transform" />;
}
