import { memo, useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { ChannelSpec } from '@/lib/channels';
import { chartFrame, type PlotBox } from '@/lib/chartFrame';
import {
  chartStats,
  chartValues,
  decimate,
  formatKilometres,
  indexAtPixel,
  thinTicks,
  tickCandidates,
} from '@/lib/chartSeries';
import { useElementWidth } from '@/hooks/useElementWidth';
import { pickPoint } from '@/lib/pickPoint';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { numberLabelWidth, UNIT_BAND, valueAxis, valueExtremes } from '@/lib/valueAxis';
import { tool } from '@/stores/editing/tool';
import { AreaCurve, areaShape, CurvePixels } from './AreaCurve';
import { DistanceAxis, ValueAxis } from './ChartAxes';
import { ChartHeader } from './ChartHeader';
import { HoverMarks } from './HoverMarks';
import { HoverTooltip } from './HoverTooltip';
import type { ChartMove, PointerHover } from './pointerHover';
import { SelectionHighlights } from './SelectionHighlights';
import { SpikeHighlights } from './SpikeHighlights';

// Room around the plot: the value axis stands in the left margin, the distance axis under it.
const MARGIN = { top: 5, right: 10, left: 0, bottom: 0 };
// The distance axis's height under the plot: its marks, labels and title.
const X_AXIS_HEIGHT = 30;

export type HoverCallback = (move: ChartMove) => void;

/**
 * One chart, drawn as a plain SVG over the points' frame: a few hundred elements however long
 * the track, laid out in one pass, so that six of them render in a fraction of a frame. A chart
 * whose props stay the same is not rendered again when the charts around it change.
 */
export const SeriesChart = memo(function SeriesChart({
  points,
  onHover,
  spec,
  height,
}: {
  points: TrackViewPoint[];
  onHover: HoverCallback;
  spec: ChannelSpec;
  height: number;
}) {
  const { t } = useTranslation();
  const { channel, chartKey: dataKey, color, unit, scale } = spec;
  const n = points.length;
  const values = useMemo(() => chartValues(points, channel, scale), [points, channel, scale]);
  const stats = useMemo(() => chartStats(values), [values]);
  const [plotRef, width] = useElementWidth<HTMLDivElement>('track-chart-plot');
  // From all values, not the drawn entries, whose number hangs on the axis's width.
  const [low, high] = useMemo(() => valueExtremes(values), [values]);
  const axis = useMemo(() => valueAxis(low, high), [low, high]);
  const axisWidth = axis.width;
  const plotLeft = MARGIN.left + axisWidth;
  const plotWidth = Math.max(0, width - plotLeft - MARGIN.right);
  const plotTop = MARGIN.top;
  const plotHeight = height - MARGIN.top - MARGIN.bottom - X_AXIS_HEIGHT;
  const frame = useMemo(
    () => chartFrame({ left: plotLeft, top: plotTop, width: plotWidth, height: plotHeight }, n, axis.ticks),
    [plotLeft, plotTop, plotWidth, plotHeight, n, axis],
  );
  const entries = useMemo(() => decimate(values, plotWidth), [values, plotWidth]);
  const shape = useMemo(() => areaShape(frame, entries), [frame, entries]);
  // Thinned from widths summed per digit: no label is measured by the layout.
  const ticks = useMemo(() => {
    const label = (i: number) => formatKilometres(points[i].distance);
    return thinTicks(tickCandidates(n, plotWidth, 1), frame.x, label, numberLabelWidth, plotLeft, plotLeft + plotWidth);
  }, [n, plotWidth, plotLeft, points, frame]);
  const distanceLabel = useCallback((i: number) => formatKilometres(points[i]?.distance ?? 0), [points]);

  const gradientId = dataKey === 'elevation' ? 'elevGradient' : `gradient-${dataKey}`;
  // Built once per change of their inputs: a hover or an edit's marks redraw nothing of these.
  const drawing = useMemo(
    () => (
      <>
        <AreaCurve shape={shape} color={color} gradientId={gradientId} />
        <DistanceAxis
          frame={frame}
          ticks={ticks}
          label={distanceLabel}
          width={numberLabelWidth}
          title={dataKey === 'elevation' ? 'km' : undefined}
        />
        <ValueAxis frame={frame} width={axisWidth} unit={unit} unitBand={UNIT_BAND} />
      </>
    ),
    [gradientId, color, frame, shape, ticks, distanceLabel, dataKey, axisWidth, unit],
  );

  const plotAt = (e: React.MouseEvent<HTMLDivElement>): PointerHover | null => {
    const rect = e.currentTarget.getBoundingClientRect();
    const y = e.clientY - rect.top - plotTop;
    if (y < 0 || y > plotHeight) return null;
    const index = indexAtPixel(e.clientX - rect.left, plotLeft, plotWidth, n);
    return index === null ? null : { index, down: y / plotHeight };
  };
  const box: PlotBox = { left: plotLeft, top: plotTop, width: plotWidth, height: plotHeight };

  return (
    <div data-chart-channel={dataKey} className="rounded-lg border bg-card p-4">
      <ChartHeader title={t(spec.titleKey)} color={color} unit={unit} channel={channel} {...stats} />
      <div
        ref={plotRef}
        data-testid={`chart-plot-${dataKey}`}
        data-plot-left={plotLeft}
        className="relative"
        style={{ height }}
        onMouseMove={(e) => {
          // Over the axes the cursors go; the hover stays put.
          const at = plotAt(e);
          onHover(at === null ? { pointer: null } : { pointer: at, hover: at.index });
        }}
        onMouseLeave={() => onHover({ pointer: null, hover: null })}
        onClick={(e) => {
          if (tool().activeTool === null) return;
          const at = plotAt(e);
          if (at !== null) pickPoint(at.index);
        }}
      >
        {plotWidth > 0 && <CurvePixels shape={shape} color={color} width={width} height={height} />}
        {plotWidth > 0 && (
          <svg className="recharts-surface relative block" width={width} height={height} viewBox={`0 0 ${width} ${height}`}>
            {drawing}
            <SelectionHighlights frame={frame} values={values} />
            <SpikeHighlights frame={frame} values={values} />
          </svg>
        )}
        {plotWidth > 0 && <HoverMarks frame={frame} values={values} color={color} />}
        {plotWidth > 0 && <HoverTooltip points={points} values={values} channel={channel} unit={unit} box={box} />}
      </div>
    </div>
  );
});
