import { useContext, useEffect, useRef } from 'react';
import type { ChartFrame } from '@/lib/chartFrame';
import { MARKS, markAfterPaint } from '@/lib/marks';
import { useViewStore } from '@/stores/useViewStore';
import { presentAt } from './PointDot';
import { PointerContext } from './pointerHover';

/**
 * The cursor and the dot of the point under the pointer over any chart, and the dashed line and
 * white dot of a point hovered on the map. Only these change on a hover. They are plain elements
 * in a layer over the plot that move themselves by transforms when the pointer or the hovered
 * point does: a hover renders nothing and never repaints the chart's curve.
 */
export function HoverMarks({ frame, values, color }: { frame: ChartFrame; values: Float64Array; color: string }) {
  const layer = useRef<HTMLDivElement>(null);
  const cell = useContext(PointerContext);

  useEffect(() => {
    const holder = layer.current;
    if (!holder) return;
    const n = values.length;
    // The line and the dot share one narrow box, moved as one: a move repaints that strip where
    // the box was and where it is, in two rectangles, whatever else the page repaints with them.
    const mark = document.createElement('div');
    mark.className = 'absolute top-0 left-0 will-change-transform';
    const line = mark.appendChild(document.createElement('div'));
    const dot = document.createElement('div');
    let shown: string | null = null;
    const draw = () => {
      const pointer = cell?.get() ?? null;
      const view = useViewStore.getState();
      const mapIndex =
        view.hoverSource === 'map' && view.hoverPointIndex !== null && view.hoverPointIndex >= 0 && view.hoverPointIndex < n
          ? view.hoverPointIndex
          : null;
      const index = pointer?.index ?? mapIndex;
      const fromChart = pointer !== null;
      const key = index === null ? null : `${fromChart ? 'chart' : 'map'} ${index}`;
      if (key === shown) return;
      const sourceChanged = shown === null || shown.startsWith('chart') !== fromChart;
      shown = key;
      if (index === null) {
        holder.replaceChildren();
        return;
      }
      const x = frame.x(index);
      const y = presentAt(values, index) ? frame.y(values[index]) : undefined;
      // Circles of radius 4: the cursor's with a 2-pixel white outline, the map's with a thin one.
      const outline = fromChart ? 2 : 1;
      const size = 8 + outline;
      if (sourceChanged) {
        mark.style.width = `${size}px`;
        mark.style.height = `${frame.height}px`;
        line.className = `${fromChart ? 'chart-hover-cursor' : 'chart-map-hover-line'} absolute top-0 h-full w-px`;
        line.style.left = `${size / 2 - 0.5}px`;
        line.style.background = fromChart
          ? '#ccc'
          : 'repeating-linear-gradient(to bottom, rgb(255 255 255 / 0.5) 0 3px, transparent 3px 6px)';
        dot.className = `${fromChart ? 'chart-hover-dot' : 'chart-map-hover-dot'} absolute left-0 box-border rounded-full`;
        dot.style.width = `${size}px`;
        dot.style.height = `${size}px`;
        dot.style.background = fromChart ? color : '#ffffff';
        dot.style.border = `${outline}px solid ${fromChart ? '#ffffff' : color}`;
      }
      mark.style.transform = `translate(${x - size / 2}px, ${frame.top}px)`;
      if (y === undefined) {
        dot.remove();
      } else {
        dot.style.top = `${y - frame.top - size / 2}px`;
        if (dot.parentNode !== mark) mark.append(dot);
      }
      if (mark.parentNode !== holder) holder.append(mark);
      markAfterPaint(MARKS.chartsHoverPainted, { index });
    };
    draw();
    const unsubscribePointer = cell?.subscribe(draw);
    const unsubscribeView = useViewStore.subscribe(draw);
    return () => {
      unsubscribePointer?.();
      unsubscribeView();
      holder.replaceChildren();
    };
  }, [cell, frame, values, color]);

  return <div ref={layer} className="pointer-events-none absolute inset-0 overflow-hidden" />;
}
