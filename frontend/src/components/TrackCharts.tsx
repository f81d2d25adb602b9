import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import {
  AreaChart,
  DefaultZIndexes,
  ReferenceArea,
  ReferenceDot,
  ReferenceLine,
  XAxis,
  YAxis,
  ZIndexLayer,
  usePlotArea,
  useXAxisScale,
  useYAxisDomain,
  useYAxisScale,
} from 'recharts';
import {
  chartStats,
  chartValues,
  decimate,
  formatChartValue,
  formatKilometres,
  indexAtPixel,
  type ChartEntry,
  indexDomain,
  thinTicks,
  tickCandidates,
  type ChartKey,
} from '@/lib/chartSeries';
import { useElementWidth } from '@/hooks/useElementWidth';
import { monotoneAreaPaths } from '@/lib/chartCurve';
import { MARKS, markAfterPaint } from '@/lib/marks';
import type { TrackSummary } from '@/lib/nativeCommands';
import { pickPoint } from '@/lib/pickPoint';
import { channelColors, channelFields } from '@/lib/trackColors';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { AXIS_LABEL_SIZE, numberLabelWidth, valueAxis, valueAxisUnitLabel, valueExtremes } from '@/lib/valueAxis';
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


const HOVER_INTERVAL_MS = 16;
const MARGIN = { top: 5, right: 10, left: 0, bottom: 0 };
// The library's default height of a horizontal axis, under the plot.
const X_AXIS_HEIGHT = 30;
const AXIS_TICK = { fontSize: AXIS_LABEL_SIZE, fill: '#666' };
const AXIS_TITLE = { fontSize: AXIS_LABEL_SIZE, fill: '#888' };
const HIGHLIGHT_RED = '#ef4444';
const SPLIT_YELLOW = '#eab308';

export type HoverCallback = (index: number | null) => void;

/** The point under the pointer over one of the charts, and how far down the plot it is (0 to 1). */
interface PointerHover {
  index: number;
  down: number;
}

/**
 * Where the pointer is over the charts, followed by every chart's cursor and tooltip. It lives
 * outside React state so that a pointer move redraws the cursors alone, never the charts.
 */
class PointerCell {
  private value: PointerHover | null = null;
  private readonly listeners = new Set<() => void>();
  readonly get = (): PointerHover | null => this.value;
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  set(value: PointerHover | null): void {
    if (value === this.value || (value && this.value && value.index === this.value.index && value.down === this.value.down)) return;
    this.value = value;
    for (const listener of this.listeners) listener();
  }
}

const PointerContext = createContext<PointerCell | null>(null);

function usePointerHover(): PointerHover | null {
  const cell = useContext(PointerContext);
  return useSyncExternalStore(cell?.subscribe ?? noSubscription, cell?.get ?? noPointer);
}

const noSubscription = () => () => {};
const noPointer = () => null;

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
  const channels = dataChannels.filter((c) => c.flag !== undefined && summary[c.flag]);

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
    </PointerContext.Provider>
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
  const [plotRef, width] = useElementWidth<HTMLDivElement>('track-chart-plot');
  // From all values, not the drawn entries, whose number hangs on the axis's width.
  const [low, high] = useMemo(() => valueExtremes(values), [values]);
  const axis = useMemo(() => valueAxis(low, high), [low, high]);
  const plotLeft = MARGIN.left + axis.width;
  const plotWidth = Math.max(0, width - plotLeft - MARGIN.right);
  const entries = useMemo(() => decimate(values, plotWidth), [values, plotWidth]);
  // The chart library sees only the lowest and the highest value, from which it takes the value
  // axis's range; the curve through all entries is drawn by the chart's own layer. Kept while the
  // range stays, so that new points of the same range do not send the library through another
  // round of its own updates.
  const extremes = useMemo(() => rangeEntries(low, high), [low, high]);
  // Thinned here from widths summed per digit: the chart library then measures only the few
  // labels that stand (and pulls the end ones inside the axis), not one label per point.
  const ticks = useMemo(() => {
    const at = (i: number) => plotLeft + (n <= 1 ? plotWidth / 2 : (i / (n - 1)) * plotWidth);
    const label = (i: number) => formatKilometres(points[i].distance);
    return thinTicks(tickCandidates(n, plotWidth, 1), at, label, numberLabelWidth, plotLeft, plotLeft + plotWidth);
  }, [n, plotWidth, plotLeft, points]);

  const pointer = useContext(PointerContext);
  // A ref, not state: the layer's arrival must not rebuild the chart.
  const hoverLayer = useRef<HTMLDivElement>(null);
  const selection = useSelectionHighlights(dataKey, values);
  const spikes = useSpikeHighlights(dataKey, values);

  // The same object while the unit stays: the value axis is then left alone when the points change.
  const unitLabel = useMemo(() => valueAxisUnitLabel(unit, AXIS_TITLE), [unit]);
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
        dataKey="value"
        width={axis.width}
        domain={axis.domain}
        ticks={axis.ticks}
        tick={AXIS_TICK}
        stroke="#666"
        label={unitLabel}
      />,
      <AreaCurve key="area" entries={entries} color={color} fill={`url(#${gradientId})`} />,
      <HoverMarks key="hover" values={values} color={color} layer={hoverLayer} />,
    ],
    [gradientId, color, n, ticks, points, dataKey, values, entries, unitLabel, axis],
  );

  const plotTop = MARGIN.top;
  const plotHeight = height - MARGIN.top - MARGIN.bottom - X_AXIS_HEIGHT;
  const plotAt = (e: React.MouseEvent<HTMLDivElement>): PointerHover | null => {
    const rect = e.currentTarget.getBoundingClientRect();
    const y = e.clientY - rect.top - plotTop;
    if (y < 0 || y > plotHeight) return null;
    const index = indexAtPixel(e.clientX - rect.left, plotLeft, plotWidth, n);
    return index === null ? null : { index, down: y / plotHeight };
  };

  return (
    <div data-chart-channel={dataKey} className="rounded-lg border bg-card p-4">
      <ChartHeader title={t(spec.titleKey)} color={color} unit={unit} dataKey={dataKey} {...stats} />
      <div
        ref={plotRef}
        data-testid={`chart-plot-${dataKey}`}
        data-plot-left={plotLeft}
        className="relative"
        style={{ height }}
        onMouseMove={(e) => {
          // Over the axes the cursors go, as the chart library's do; the hover stays put.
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
          <AreaChart width={width} height={height} data={extremes} margin={MARGIN}>
            {body}
            {selection}
            {spikes}
          </AreaChart>
        )}
        <div ref={hoverLayer} className="pointer-events-none absolute inset-0 overflow-hidden" />
        {plotWidth > 0 && (
          <HoverTooltip
            points={points}
            values={values}
            dataKey={dataKey}
            unit={unit}
            box={{ left: plotLeft, top: plotTop, width: plotWidth, height: plotHeight }}
          />
        )}
      </div>
    </div>
  );
}

/**
 * The entries the chart library is given for the value axis's range: the lowest and the highest
 * value, at the first index, which lies inside the index axis for any number of points.
 */
function rangeEntries(low: number | null, high: number | null): ChartEntry[] {
  if (low === null || high === null) return [{ index: 0, value: null }];
  return low === high ? [{ index: 0, value: low }] : [{ index: 0, value: low }, { index: 0, value: high }];
}

/**
 * The curve and its filled area, in the chart's scales and in the layer where the chart library
 * draws its own areas, with the same looks: a monotone curve 2 pixels wide bridging absent
 * values, over a fill down to the value axis's base at the library's area opacity.
 */
function AreaCurve({ entries, color, fill }: { entries: readonly ChartEntry[]; color: string; fill: string }) {
  const xScale = useXAxisScale();
  const yScale = useYAxisScale();
  const domain = useYAxisDomain();
  const paths = useMemo(() => {
    if (!xScale || !yScale || !domain || domain.length < 2) return null;
    const [d0, d1] = domain as readonly number[];
    const high = Math.max(d0, d1);
    const base = yScale(high < 0 ? high : Math.max(Math.min(d0, d1), 0));
    if (base === undefined) return null;
    const xs = new Float64Array(entries.length);
    const ys = new Float64Array(entries.length);
    for (let i = 0; i < entries.length; i++) {
      const e = entries[i];
      xs[i] = xScale(e.index) ?? NaN;
      ys[i] = e.value === null ? NaN : (yScale(e.value) ?? NaN);
    }
    return monotoneAreaPaths(xs, ys, base);
  }, [entries, xScale, yScale, domain]);
  if (paths === null || paths.line === '') return null;
  return (
    <ZIndexLayer zIndex={DefaultZIndexes.area}>
      <g className="recharts-layer recharts-area">
        <g className="recharts-layer recharts-shape">
          <path strokeWidth={2} fill={fill} fillOpacity={0.6} stroke="none" className="recharts-curve recharts-area-area" d={paths.area} />
          <path strokeWidth={2} fill="none" stroke={color} className="recharts-curve recharts-area-curve" d={paths.line} />
        </g>
      </g>
    </ZIndexLayer>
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

/** The hovered point's distance and this chart's value for it. */
export function ChartTooltip({ distance, value, dataKey, unit }: { distance: number; value: number; dataKey: ChartKey; unit: string }) {
  return (
    <div className="rounded-md border bg-popover px-3 py-2 text-popover-foreground shadow-md" data-testid="chart-tooltip">
      <div className="text-xs text-muted-foreground">{`${formatKilometres(distance)} km`}</div>
      <div className="text-sm font-medium">{`${formatChartValue(value, dataKey)} ${unit}`}</div>
    </div>
  );
}

interface PlotBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

// Room the tooltip takes, so that it turns to the other side of the cursor before it would leave
// the plot, as the chart library's own tooltip does, without measuring it on every move.
const TOOLTIP_OFFSET = 10;
const TOOLTIP_HEIGHT = 52;
const tooltipWidth = (lines: string[]) => 26 + 7.5 * Math.max(...lines.map((l) => l.length));

/** The tooltip beside the cursor, for the point the pointer is over in any of the charts. */
function HoverTooltip({
  points,
  values,
  dataKey,
  unit,
  box,
}: {
  points: TrackViewPoint[];
  values: Float64Array;
  dataKey: ChartKey;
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
  const width = tooltipWidth([`${formatKilometres(distance)} km`, `${formatChartValue(value, dataKey)} ${unit}`]);
  const left = x + TOOLTIP_OFFSET + width > box.left + box.width ? Math.max(box.left, x - TOOLTIP_OFFSET - width) : x + TOOLTIP_OFFSET;
  const top = Math.max(box.top, Math.min(y + TOOLTIP_OFFSET, box.top + box.height - TOOLTIP_HEIGHT));
  return (
    <div
      className="pointer-events-none absolute top-0 left-0 z-10 will-change-transform"
      style={{ transform: `translate(${left}px, ${top}px)` }}
    >
      <ChartTooltip distance={distance} value={value} dataKey={dataKey} unit={unit} />
    </div>
  );
}

/**
 * The cursor and the dot of the point under the pointer over any chart, and the dashed line and
 * white dot of a point hovered on the map. Only these redraw on a hover. They sit inside the
 * chart for its scales but are drawn in `layer`, a plain element over the plot, and moved by
 * transforms, so a hover never repaints the chart's curve.
 */
function HoverMarks({
  values,
  color,
  layer: layerRef,
}: {
  values: Float64Array;
  color: string;
  layer: React.RefObject<HTMLElement | null>;
}) {
  const n = values.length;
  const layer = layerRef.current;
  // The layer stands after the chart, so the first drawing comes before it exists.
  const [, redraw] = useReducer((k: number) => k + 1, 0);
  useLayoutEffect(() => {
    if (layer === null && layerRef.current !== null) redraw();
  });
  const pointer = usePointerHover();
  const mapIndex = useViewStore((s) =>
    s.hoverSource === 'map' && s.hoverPointIndex !== null && s.hoverPointIndex >= 0 && s.hoverPointIndex < n
      ? s.hoverPointIndex
      : null,
  );
  const xScale = useXAxisScale();
  const yScale = useYAxisScale();
  const plot = usePlotArea();
  const index = pointer?.index ?? mapIndex;
  useEffect(() => {
    if (index !== null) markAfterPaint(MARKS.chartsHoverPainted, { index });
  }, [index]);
  if (layer === null || index === null || !xScale || !yScale || !plot) return null;
  const x = xScale(index);
  if (x === undefined) return null;
  const y = presentAt(values, index) ? yScale(values[index]) : undefined;
  const fromChart = pointer !== null;
  const line: React.CSSProperties = {
    height: plot.height,
    transform: `translate(${x - 0.5}px, ${plot.y}px)`,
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
  return createPortal(
    <>
      <div className={`${fromChart ? 'chart-hover-cursor' : 'chart-map-hover-line'} absolute top-0 left-0 w-px will-change-transform`} style={line} />
      {y !== undefined && (
        <div
          className={`${fromChart ? 'chart-hover-dot' : 'chart-map-hover-dot'} absolute top-0 left-0 box-border rounded-full will-change-transform`}
          style={dot}
        />
      )}
    </>,
    layer,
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
