import type { ChartFrame } from '@/lib/chartFrame';
import { usePicks } from '@/stores/editing/picks';
import { useTool } from '@/stores/editing/tool';
import { PointDot, presentAt } from './PointDot';

const HIGHLIGHT_RED = '#ef4444';
const SPLIT_YELLOW = '#eab308';

/** The marks of the pending edit in one chart: marked points, the stretch that goes, the split. */
export function SelectionHighlights({ frame, values }: { frame: ChartFrame; values: Float64Array }) {
  const activeTool = useTool((s) => s.activeTool);
  const selectionStart = usePicks((s) => s.selectionStart);
  const selectionEnd = usePicks((s) => s.selectionEnd);
  const isPreviewActive = usePicks((s) => s.isPreviewActive);
  const markedPoints = usePicks((s) => s.markedPoints);

  if (activeTool === null) return null;
  if (activeTool === 'remove-points' && markedPoints.size > 0) {
    return [...markedPoints]
      .filter((i) => presentAt(values, i))
      .map((i) => (
        <PointDot key={`marked-${i}`} frame={frame} index={i} value={values[i]} fill={HIGHLIGHT_RED} stroke="#ffffff" strokeWidth={1} />
      ));
  }
  if (!isPreviewActive) return null;
  const last = values.length - 1;
  const band = (from: number, to: number) => {
    const x1 = frame.x(Math.min(from, to));
    const x2 = frame.x(Math.max(from, to));
    return (
      <g className="recharts-layer recharts-reference-area">
        <rect
          className="recharts-rectangle recharts-reference-area-rect"
          x={x1}
          y={frame.top}
          width={x2 - x1}
          height={frame.height}
          fill={HIGHLIGHT_RED}
          fillOpacity={0.15}
          stroke={HIGHLIGHT_RED}
          strokeOpacity={0.4}
        />
      </g>
    );
  };
  switch (activeTool) {
    case 'trim-start':
      return selectionStart === null ? null : band(0, selectionStart);
    case 'trim-end':
      return selectionStart === null ? null : band(selectionStart, last);
    case 'crop':
      return selectionStart === null || selectionEnd === null ? null : band(selectionStart, selectionEnd);
    case 'split': {
      if (selectionStart === null) return null;
      const x = frame.x(selectionStart);
      return (
        <g className="recharts-layer recharts-reference-line">
          <line
            className="recharts-reference-line-line"
            x1={x}
            y1={frame.top}
            x2={x}
            y2={frame.top + frame.height}
            stroke={SPLIT_YELLOW}
            strokeWidth={2}
            strokeDasharray="5 3"
            fill="none"
          />
        </g>
      );
    }
    default:
      return null;
  }
}
