import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Area, AreaChart, ReferenceArea, ReferenceDot, ReferenceLine, Tooltip, XAxis, YAxis } from 'recharts';
import type { TickItem } from 'recharts/types/util/types';
import type { TrackSummary } from '@/bindings/records';
import {
  chartStats,
  chartValues,
  decimate,
  formatChartValue,
  formatKilometres,
  indexAtPixel,
  indexDomain,
  nearestSorted,
  thinTicks,
  tickCandidates,
  type ChartKey,
} from '@/lib/chartSeries';
import { pickPoint } from '@/lib/pickPoint';
import { channelColors, channelFields } from '@/lib/trackColors';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useEditingStore } from '@/stores/useEditingStore';
import { useViewStore, type GradientChannel } from '@/stores/useViewStore';

type TitleKey =
  | 'charts.elevation'
  | 'charts.heart_rate'
  | 'charts.power'
  | 'charts.cadence'
  | 'charts.speed'
  | 'charts.temperature';

interface ChartSpec {
  dataKey: ChartKey;
  titleKey: TitleKey;
  unit: string;
  color: string;
  /** The summary's flag that shows the chart; the elevation chart looks at the points instead. */
  flag?: 'has_heart_rate' | 'has_power' | 'has_cadence' | 'has_speed' | 'has_temperature';
}

const elevationChart: ChartSpec = {
  dataKey: 'elevation',
  titleKey: 'charts.elevation',
  unit: 'm',
  color: channelColors.elevation,
};

/** The charts after the elevation chart, in the order they stand. */
export const dataChannels: readonly ChartSpec[] = [
  { dataKey: 'heartRate', titleKey: 'charts.heart_rate', unit: 'bpm', color: channelColors.heart_rate, flag: 'has_heart_rate' },
  { dataKey: 'power', titleKey: 'charts.power', unit: 'W', color: channelColors.power, flag: 'has_power' },
  { dataKey: 'cadence', titleKey: 'charts.cadence', unit: 'rpm', color: channelColors.cadence, flag: 'has_cadence' },
  { dataKey: 'speed', titleKey: 'charts.speed', unit: 'km/h', color: channelColors.speed, flag: 'has_speed' },
  { dataKey: 'temperature', titleKey: 'charts.temperature', unit: '°C', color: channelColors.temperature, flag: 'has_temperature' },
];

export const chartHeights = { elevation: 200, channel: 160 } as const;

/** Performance mark set once every chart of a newly shown track has been painted. */
export const CHARTS_PAINTED_MARK = 'charts-painted';

const SYNC_ID = 'track-charts';
const HOVER_INTERVAL_MS = 16;
const MARGIN = { top: 5, right: 10, left: 0, bottom: 0 };
const Y_AXIS_WIDTH = 45;
// The library's default height of a horizontal axis, under the plot.
const X_AXIS_HEIGHT = 30;
const AXIS_TICK = { fontSize: 11, fill: '#666' };
const AXIS_TITLE = { fontSize: 11, fill: '#888' };
const HIGHLIGHT_RED = '#ef4444';
const SPLIT_YELLOW = '#eab308';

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
  const channels = dataChannels.filter((c) => c.flag !== undefined && summary[c.flag]);

  useEffect(() => {
    if (data.length === 0) return;
    let timer = 0;
    // The frame's callbacks run before its paint; a task queued from there runs after it.
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => {
        performance.clearMarks(CHARTS_PAINTED_MARK);
        performance.mark(CHARTS_PAINTED_MARK, { detail: { points: data.length } });
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [data]);

  useEffect(() => {
    if (lastChannel.current === activeChannel) return;
    lastChannel.current = activeChannel;
    scrollToChannel(columnRef.current, activeChannel);
  }, [activeChannel]);

  if (data.length === 0) return null;
  return (
    <div ref={columnRef} className="flex flex-col gap-4">
      {hasElevation && <ElevationChart points={data} onHover={onHover} />}
      {channels.map((c) => (
        <ChannelChart
          key={c.dataKey}
          points={data}
          onHover={onHover}
          dataKey={c.dataKey}
          title={c.titleKey}
          unit={c.unit}
          color={c.color}
        />
      ))}
    </div>
  );
}

function scrollToChannel(column: HTMLElement | null, channel: GradientChannel): void {
  const area = column?.closest<HTMLElement>('[data-tour="charts-area"]');
  const card = column?.querySelector<HTMLElement>(`[data-chart-channel="${channelFields[channel]}"]`);
  if (!area || !card) return;
  const top = area.scrollTop + card.getBoundingClientRect().top - area.getBoundingClientRect().top - area.clientTop;
  area.scrollTo({ top, behavior: 'smooth' });
}

export function ElevationChart({ points, onHover }: { points: TrackViewPoint[]; onHover: HoverCallback }) {
  return <SeriesChart points={points} onHover={onHover} spec={elevationChart} height={chartHeights.elevation} />;
}

export function ChannelChart({
  points,
  onHover,
  dataKey,
  title,
  unit,
  color,
}: {
  points: TrackViewPoint[];
  onHover: HoverCallback;
  dataKey: ChartKey;
  title: TitleKey;
  unit: string;
  color: string;
}) {
  const spec = useMemo<ChartSpec>(() => ({ dataKey, titleKey: title, unit, color }), [dataKey, title, unit, color]);
  return <SeriesChart points={points} onHover={onHover} spec={spec} height={chartHeights.channel} />;
}

// The distance labels are digits, a point and a minus sign: their widths, measured once, add up
// to any label's width without asking the layout for each label.
let labelCharWidths: Map<string, number> | null = null;

function labelWidth(text: string): number {
  labelCharWidths ??= measureChars('0123456789.-', AXIS_TICK.fontSize);
  let width = 0;
  for (const c of text) width += labelCharWidths.get(c) ?? AXIS_TICK.fontSize * 0.6;
  return width;
}

function measureChars(chars: string, fontSize: number): Map<string, number> {
  const span = document.createElement('span');
  span.setAttribute('aria-hidden', 'true');
  span.style.cssText = `position:absolute;top:-20000px;left:0;white-space:pre;font-size:${fontSize}px`;
  document.body.appendChild(span);
  const widths = new Map<string, number>();
  for (const c of chars) {
    span.textContent = c.repeat(10);
    const width = span.getBoundingClientRect().width / 10;
    widths.set(c, width > 0 ? width : fontSize * 0.6);
  }
  span.remove();
  return widths;
}

/** The width of an element, measured before the first paint and again on every resize. */
function useElementWidth<T extends HTMLElement>(): [React.RefObject<T | null>, number] {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(Math.floor(el.clientWidth));
    const observer = new ResizeObserver(() => setWidth(Math.floor(el.clientWidth)));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

// The other charts stand on the entry nearest to the hovered chart's point: the charts draw
// different thinned series, so an entry's position in one means nothing in another.
function syncByPoint(ticks: ReadonlyArray<TickItem>, data: { activeLabel?: unknown }): number {
  const target = Number(data.activeLabel);
  if (!Number.isFinite(target)) return 0;
  return Math.max(0, nearestSorted(ticks.length, (k) => Number(ticks[k].value), target));
}

function SeriesChart({
  points,
  onHover,
  spec,
  height,
}: {
  points: TrackViewPoint[];
  onHover: HoverCallback;
  spec: ChartSpec;
  height: number;
}) {
  const { t } = useTranslation();
  const { dataKey, color, unit } = spec;
  const n = points.length;
  const values = useMemo(() => chartValues(points, dataKey, dataKey === 'speed' ? 3.6 : 1), [points, dataKey]);
  const stats = useMemo(() => chartStats(values), [values]);
  const [plotRef, width] = useElementWidth<HTMLDivElement>();
  const plotLeft = MARGIN.left + Y_AXIS_WIDTH;
  const plotWidth = Math.max(0, width - plotLeft - MARGIN.right);
  const entries = useMemo(() => decimate(values, plotWidth), [values, plotWidth]);
  // Thinned here from widths summed per digit: the chart library then measures only the few
  // labels that stand (and pulls the end ones inside the axis), not one label per point.
  const ticks = useMemo(() => {
    const at = (i: number) => plotLeft + (n <= 1 ? plotWidth / 2 : (i / (n - 1)) * plotWidth);
    const width = (i: number) => labelWidth(formatKilometres(points[i].distance));
    return thinTicks(tickCandidates(n, plotWidth, 1), at, width, plotLeft, plotLeft + plotWidth);
  }, [n, plotWidth, plotLeft, points]);

  const selection = useSelectionHighlights(dataKey, values);
  const spikes = useSpikeHighlights(dataKey, values);
  const mapHover = useMapHoverMarks(values, color);

  const gradientId = dataKey === 'elevation' ? 'elevGradient' : `gradient-${dataKey}`;
  // Built once per change of their inputs: a hover elsewhere redraws only the marks.
  const body = useMemo(
    () => [
      <defs key="defs">
        <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="5%" stopColor={color} stopOpacity={0.8} />
          <stop offset="95%" stopColor={color} stopOpacity={0.1} />
        </linearGradient>
      </defs>,
      <XAxis
        key="x"
        dataKey="index"
        type="number"
        domain={indexDomain(n)}
        ticks={ticks}
        interval="preserveStartEnd"
        tickFormatter={(i: number) => formatKilometres(points[i]?.distance ?? 0)}
        tick={AXIS_TICK}
        stroke="#666"
        label={dataKey === 'elevation' ? { value: 'km', position: 'insideBottomRight', offset: 0, style: AXIS_TITLE } : undefined}
      />,
      <YAxis
        key="y"
        width={Y_AXIS_WIDTH}
        tick={AXIS_TICK}
        stroke="#666"
        label={{ value: unit, angle: -90, position: 'insideLeft', style: { ...AXIS_TITLE, textAnchor: 'middle' } as React.CSSProperties }}
      />,
      <Tooltip
        key="tooltip"
        isAnimationActive={false}
        content={<ChartTooltip points={points} values={values} dataKey={dataKey} unit={unit} />}
      />,
      <Area
        key="area"
        type="monotone"
        dataKey="value"
        stroke={color}
        strokeWidth={2}
        fill={`url(#${gradientId})`}
        dot={false}
        connectNulls
        isAnimationActive={false}
      />,
    ],
    [gradientId, color, n, ticks, points, dataKey, unit, values],
  );

  const plotAt = (e: React.MouseEvent<HTMLDivElement>): number | null => {
    const rect = e.currentTarget.getBoundingClientRect();
    const y = e.clientY - rect.top;
    if (y < MARGIN.top || y > height - MARGIN.bottom - X_AXIS_HEIGHT) return null;
    return indexAtPixel(e.clientX - rect.left, plotLeft, plotWidth, n);
  };

  return (
    <div data-chart-channel={dataKey} className="rounded-lg border bg-card p-4">
      <ChartHeader title={t(spec.titleKey)} color={color} unit={unit} dataKey={dataKey} {...stats} />
      <div
        ref={plotRef}
        data-testid={`chart-plot-${dataKey}`}
        style={{ height }}
        onMouseMove={(e) => {
          const i = plotAt(e);
          if (i !== null) onHover(i);
        }}
        onMouseLeave={() => onHover(null)}
        onClick={(e) => {
          if (useEditingStore.getState().activeTool === null) return;
          const i = plotAt(e);
          if (i !== null) pickPoint(i);
        }}
      >
        {plotWidth > 0 && (
          <AreaChart width={width} height={height} data={entries} margin={MARGIN} syncId={SYNC_ID} syncMethod={syncByPoint}>
            {body}
            {selection}
            {spikes}
            {mapHover}
          </AreaChart>
        )}
      </div>
    </div>
  );
}

export function ChartHeader({
  title,
  color,
  unit,
  dataKey,
  average,
  maximum,
}: {
  title: string;
  color: string;
  unit: string;
  dataKey: ChartKey;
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
      <span className="text-xs text-muted-foreground" data-testid={`chart-stats-${dataKey}`}>
        {`${t('charts.avg')}: ${formatChartValue(average, dataKey)} ${unit} | ${t('charts.max')}: ${formatChartValue(maximum, dataKey)} ${unit}`}
      </span>
    </div>
  );
}

/**
 * The hovered point's distance and value. The chart library hands the nearest drawn entry; the
 * point itself is the one the hover state names, so a thinned series never shows a neighbour's
 * figures.
 */
export function ChartTooltip({
  active,
  payload,
  points,
  values,
  dataKey,
  unit,
}: {
  active?: boolean;
  payload?: ReadonlyArray<{ payload?: unknown }>;
  points: TrackViewPoint[];
  values: Float64Array;
  dataKey: ChartKey;
  unit: string;
}) {
  const hovered = useViewStore((s) => (s.hoverSource === 'chart' ? s.hoverPointIndex : null));
  if (!active) return null;
  const drawn = (payload?.[0]?.payload as { index?: number } | undefined)?.index;
  const index = hovered ?? drawn;
  if (index === undefined || index < 0 || index >= values.length) return null;
  const value = values[index];
  if (Number.isNaN(value)) return null;
  return (
    <div className="rounded-md border bg-popover px-3 py-2 text-popover-foreground shadow-md" data-testid="chart-tooltip">
      <div className="text-xs text-muted-foreground">{`${formatKilometres(points[index].distance)} km`}</div>
      <div className="text-sm font-medium">{`${formatChartValue(value, dataKey)} ${unit}`}</div>
    </div>
  );
}

function presentAt(values: Float64Array, index: number): boolean {
  return index >= 0 && index < values.length && !Number.isNaN(values[index]);
}

/** The marks of the pending edit in one chart: marked points, the stretch that goes, the split. */
export function useSelectionHighlights(dataKey: ChartKey, values: Float64Array): ReactNode {
  const activeTool = useEditingStore((s) => s.activeTool);
  const selectionStart = useEditingStore((s) => s.selectionStart);
  const selectionEnd = useEditingStore((s) => s.selectionEnd);
  const isPreviewActive = useEditingStore((s) => s.isPreviewActive);
  const markedPoints = useEditingStore((s) => s.markedPoints);

  return useMemo(() => {
    const last = values.length - 1;
    if (activeTool === null) return null;
    if (activeTool === 'remove-points' && markedPoints.size > 0) {
      return [...markedPoints]
        .filter((i) => presentAt(values, i))
        .map((i) => (
          <ReferenceDot
            key={`marked-${dataKey}-${i}`}
            x={i}
            y={values[i]}
            r={4}
            fill={HIGHLIGHT_RED}
            stroke="#ffffff"
            strokeWidth={1}
          />
        ));
    }
    if (!isPreviewActive) return null;
    const band = (x1: number, x2: number) => (
      <ReferenceArea
        key={`band-${dataKey}`}
        x1={x1}
        x2={x2}
        fill={HIGHLIGHT_RED}
        fillOpacity={0.15}
        stroke={HIGHLIGHT_RED}
        strokeOpacity={0.4}
      />
    );
    switch (activeTool) {
      case 'trim-start':
        return selectionStart === null ? null : band(0, selectionStart);
      case 'trim-end':
        return selectionStart === null ? null : band(selectionStart, last);
      case 'crop':
        return selectionStart === null || selectionEnd === null ? null : band(selectionStart, selectionEnd);
      case 'split':
        return selectionStart === null ? null : (
          <ReferenceLine
            key={`split-${dataKey}`}
            x={selectionStart}
            stroke={SPLIT_YELLOW}
            strokeWidth={2}
            strokeDasharray="5 3"
          />
        );
      default:
        return null;
    }
  }, [activeTool, selectionStart, selectionEnd, isPreviewActive, markedPoints, values, dataKey]);
}

/** The spike candidates in one chart, grey when excluded from the removal. */
export function useSpikeHighlights(dataKey: ChartKey, values: Float64Array): ReactNode {
  const activeTool = useEditingStore((s) => s.activeTool);
  const candidates = useEditingStore((s) => s.spikeCandidates);
  const excluded = useEditingStore((s) => s.spikesExcluded);

  return useMemo(() => {
    if (activeTool !== 'spike-detection') return null;
    return candidates
      .filter((c) => presentAt(values, c.point_index))
      .map((c) => {
        const out = excluded.has(c.point_index);
        return (
          <ReferenceDot
            key={`spike-${dataKey}-${c.point_index}`}
            x={c.point_index}
            y={values[c.point_index]}
            r={4}
            fill={out ? '#6b7280' : HIGHLIGHT_RED}
            fillOpacity={out ? 0.4 : 0.9}
            stroke={out ? '#6b7280' : '#dc2626'}
          />
        );
      });
  }, [activeTool, candidates, excluded, values, dataKey]);
}

/** The point hovered on the map, drawn in the chart; a hover from a chart shows as the cursor. */
function useMapHoverMarks(values: Float64Array, color: string): ReactNode {
  const n = values.length;
  const index = useViewStore((s) =>
    s.hoverSource === 'map' && s.hoverPointIndex !== null && s.hoverPointIndex >= 0 && s.hoverPointIndex < n
      ? s.hoverPointIndex
      : null,
  );
  return useMemo(() => {
    if (index === null) return null;
    const marks = [
      <ReferenceLine key="map-hover-line" x={index} stroke="#ffffff" strokeOpacity={0.5} strokeDasharray="3 3" />,
    ];
    if (presentAt(values, index)) {
      marks.push(
        <ReferenceDot key="map-hover-dot" x={index} y={values[index]} r={4} fill="#ffffff" stroke={color} />,
      );
    }
    return marks;
  }, [index, values, color]);
}
