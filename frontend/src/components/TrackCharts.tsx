import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { CHANNELS, channelSpec, type Channel, type ChannelSpec } from '@/lib/channels';
import { chartFrame, type PlotBox } from '@/lib/chartFrame';
import {
  chartStats,
  chartValues,
  decimate,
  formatChartValue,
  formatKilometres,
  indexAtPixel,
  thinTicks,
  tickCandidates,
} from '@/lib/chartSeries';
import { useElementWidth } from '@/hooks/useElementWidth';
import { MARKS, markAfterPaint } from '@/lib/marks';
import type { TrackSummary } from '@/lib/nativeCommands';
import { pickPoint } from '@/lib/pickPoint';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { numberLabelWidth, UNIT_BAND, valueAxis, valueExtremes } from '@/lib/valueAxis';
import { useEditingStore } from '@/stores/useEditingStore';
import { useViewStore, type GradientChannel } from '@/stores/useViewStore';
import { AreaCurve } from './charts/AreaCurve';
import { DistanceAxis, ValueAxis } from './charts/ChartAxes';
import { HoverMarks } from './charts/HoverMarks';
import { HoverTooltip } from './charts/HoverTooltip';
import { PointerCell, PointerContext, type PointerHover } from './charts/pointerHover';
import { SelectionHighlights } from './charts/SelectionHighlights';
import { SpikeHighlights } from './charts/SpikeHighlights';

export { ChartTooltip } from './charts/HoverTooltip';

// The elevation chart stands where the points hold elevations; each other one where the
// summary's flag says the track holds its channel.
const elevationChart = channelSpec('elevation');

/** The charts after the elevation chart, in the order they stand. */
export const dataChannels: readonly ChannelSpec[] = CHANNELS.filter((c) => c !== elevationChart);

export const chartHeights = { elevation: 200, channel: 160 } as const;

const HOVER_INTERVAL_MS = 16;
// Room around the plot: the value axis stands in the left margin, the distance axis under it.
const MARGIN = { top: 5, right: 10, left: 0, bottom: 0 };
// The distance axis's height under the plot: its marks, labels and title.
const X_AXIS_HEIGHT = 30;

export type HoverCallback = (index: number | null) => void;

/**
 * The charts of the selected track over its points: elevation first, then one chart for each
 * channel the summary reports. The charts draw a thinned series; every figure they show is read
 * from the full points.
 */
export function TrackCharts({ data, summary }: { data: TrackViewPoint[]; summary: TrackSummary }) {
  const setHoverPoint = useViewStore((s) => s.setHoverPoint);
  const clearHover = useViewStore((s) => s.clearHover);
  const activeChannel = useViewStore((s) => s.activeGradientChannel);
  const columnRef = useRef<HTMLDivElement>(null);
  const lastAccepted = useRef(-Infinity);
  const lastChannel = useRef(activeChannel);
  const [pointer] = useState(() => new PointerCell());

  const onHover = useCallback<HoverCallback>(
    (index) => {
      const now = performance.now();
      if (now - lastAccepted.current < HOVER_INTERVAL_MS) return;
      lastAccepted.current = now;
      const point = index === null ? undefined : data[index];
      if (index !== null && point) setHoverPoint(index, point.distance, 'chart');
      else clearHover();
    },
    [data, setHoverPoint, clearHover],
  );

  const hasElevation = useMemo(() => data.some((p) => p.elevation !== null), [data]);
  const channels = dataChannels.filter((c) => summary[c.flag]);

  useEffect(() => {
    if (data.length > 0) markAfterPaint(MARKS.chartsPainted, { points: data.length });
  }, [data]);

  useEffect(() => {
    if (lastChannel.current === activeChannel) return;
    lastChannel.current = activeChannel;
    scrollToChannel(columnRef.current, activeChannel);
  }, [activeChannel]);

  if (data.length === 0) return null;
  return (
    <PointerContext.Provider value={pointer}>
    <div ref={columnRef} className="flex flex-col gap-4">
      {hasElevation && <ElevationChart points={data} onHover={onHover} />}
      {channels.map((c) => (
        <ChannelChart key={c.channel} points={data} onHover={onHover} spec={c} />
      ))}
    </div>
    </PointerContext.Provider>
  );
}

function scrollToChannel(column: HTMLElement | null, channel: GradientChannel): void {
  const area = column?.closest<HTMLElement>('[data-tour="charts-area"]');
  const card = column?.querySelector<HTMLElement>(`[data-chart-channel="${channelSpec(channel).chartKey}"]`);
  if (!area || !card) return;
  const top = area.scrollTop + card.getBoundingClientRect().top - area.getBoundingClientRect().top - area.clientTop;
  area.scrollTo({ top, behavior: 'smooth' });
}

export function ElevationChart({ points, onHover }: { points: TrackViewPoint[]; onHover: HoverCallback }) {
  return <SeriesChart points={points} onHover={onHover} spec={elevationChart} height={chartHeights.elevation} />;
}

/** One channel's chart; its data key, title, unit and colour are those of its row. */
export function ChannelChart({ points, onHover, spec }: { points: TrackViewPoint[]; onHover: HoverCallback; spec: ChannelSpec }) {
  return <SeriesChart points={points} onHover={onHover} spec={spec} height={chartHeights.channel} />;
}

/**
 * One chart, drawn as a plain SVG over the points' frame: a few hundred elements however long
 * the track, laid out in one pass, so that six of them render in a fraction of a frame.
 */
function SeriesChart({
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
  // Thinned from widths summed per digit: no label is measured by the layout.
  const ticks = useMemo(() => {
    const label = (i: number) => formatKilometres(points[i].distance);
    return thinTicks(tickCandidates(n, plotWidth, 1), frame.x, label, numberLabelWidth, plotLeft, plotLeft + plotWidth);
  }, [n, plotWidth, plotLeft, points, frame]);
  const distanceLabel = useCallback((i: number) => formatKilometres(points[i]?.distance ?? 0), [points]);

  const pointer = useContext(PointerContext);
  const gradientId = dataKey === 'elevation' ? 'elevGradient' : `gradient-${dataKey}`;
  // Built once per change of their inputs: a hover or an edit's marks redraw nothing of these.
  const drawing = useMemo(
    () => (
      <>
        <defs>
          <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="5%" stopColor={color} stopOpacity={0.8} />
            <stop offset="95%" stopColor={color} stopOpacity={0.1} />
          </linearGradient>
        </defs>
        <AreaCurve frame={frame} entries={entries} color={color} fill={`url(#${gradientId})`} />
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
    [gradientId, color, frame, entries, ticks, distanceLabel, dataKey, axisWidth, unit],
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
          pointer?.set(at);
          if (at !== null) onHover(at.index);
        }}
        onMouseLeave={() => {
          pointer?.set(null);
          onHover(null);
        }}
        onClick={(e) => {
          if (useEditingStore.getState().activeTool === null) return;
          const at = plotAt(e);
          if (at !== null) pickPoint(at.index);
        }}
      >
        {plotWidth > 0 && (
          <svg className="recharts-surface block" width={width} height={height} viewBox={`0 0 ${width} ${height}`}>
            {drawing}
            <SelectionHighlights frame={frame} values={values} />
            <SpikeHighlights frame={frame} values={values} />
          </svg>
        )}
        <div className="pointer-events-none absolute inset-0 overflow-hidden">
          {plotWidth > 0 && <HoverMarks frame={frame} values={values} color={color} />}
        </div>
        {plotWidth > 0 && <HoverTooltip points={points} values={values} channel={channel} unit={unit} box={box} />}
      </div>
    </div>
  );
}

export function ChartHeader({
  title,
  color,
  unit,
  channel,
  average,
  maximum,
}: {
  title: string;
  color: string;
  unit: string;
  channel: Channel;
  average: number | null;
  maximum: number | null;
}) {
  const { t } = useTranslation();
  return (
    <div className="mb-2 flex items-center justify-between gap-2">
      <div className="flex items-center gap-2">
        <span className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: color }} />
        <span className="text-sm font-medium">{title}</span>
      </div>
      <span className="text-xs text-muted-foreground" data-testid={`chart-stats-${channelSpec(channel).chartKey}`}>
        {`${t('charts.avg')}: ${formatChartValue(average, channel)} ${unit} | ${t('charts.max')}: ${formatChartValue(maximum, channel)} ${unit}`}
      </span>
    </div>
  );
}

