import { useEffect } from 'react';
import type { ChartFrame } from '@/lib/chartFrame';
import { MARKS, markAfterPaint } from '@/lib/marks';
import { useViewStore } from '@/stores/useViewStore';
import { presentAt } from './PointDot';
import { usePointerHover } from './pointerHover';

/**
 * The cursor and the dot of the point under the pointer over any chart, and the dashed line and
 * white dot of a point hovered on the map. Only these redraw on a hover. They are plain elements
 * in a layer over the plot, moved by transforms, so a hover never repaints the chart's curve.
 */
export function HoverMarks({ frame, values, color }: { frame: ChartFrame; values: Float64Array; color: string }) {
  const n = values.length;
  const pointer = usePointerHover();
  const mapIndex = useViewStore((s) =>
    s.hoverSource === 'map' && s.hoverPointIndex !== null && s.hoverPointIndex >= 0 && s.hoverPointIndex < n
      ? s.hoverPointIndex
      : null,
  );
  const index = pointer?.index ?? mapIndex;
  useEffect(() => {
    if (index !== null) markAfterPaint(MARKS.chartsHoverPainted, { index });
  }, [index]);
  if (index === null) return null;
  const x = frame.x(index);
  const y = presentAt(values, index) ? frame.y(values[index]) : undefined;
  const fromChart = pointer !== null;
  const line: React.CSSProperties = {
    height: frame.height,
    transform: `translate(${x - 0.5}px, ${frame.top}px)`,
    background: fromChart ? '#ccc' : 'repeating-linear-gradient(to bottom, rgb(255 255 255 / 0.5) 0 3px, transparent 3px 6px)',
  };
  // Circles of radius 4: the cursor's with a 2-pixel white outline, the map's with a thin one.
  const outline = fromChart ? 2 : 1;
  const size = 8 + outline;
  const dot: React.CSSProperties = {
    width: size,
    height: size,
    transform: `translate(${x - size / 2}px, ${(y ?? 0) - size / 2}px)`,
    background: fromChart ? color : '#ffffff',
    border: `${outline}px solid ${fromChart ? '#ffffff' : color}`,
  };
  return (
    <>
      <div className={`${fromChart ? 'chart-hover-cursor' : 'chart-map-hover-line'} absolute top-0 left-0 w-px will-change-transform`} style={line} />
      {y !== undefined && (
        <div
          className={`${fromChart ? 'chart-hover-dot' : 'chart-map-hover-dot'} absolute top-0 left-0 box-border rounded-full will-change-transform`}
          style={dot}
        />
      )}
    </>
  );
}
