import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Legend, Line, LineChart, XAxis, YAxis } from 'recharts';
import { useElementWidth } from '@/hooks/useElementWidth';
import { CHANNELS, type ChannelSpec } from '@/lib/channels';
import { chartedChannels, comparisonLine, toComparisonSeries, valueAtDistance, type ComparisonRow } from '@/lib/mergeChannels';
import { comparisonColors } from '@/lib/trackColors';
import { AXIS_LABEL_SIZE, valueAxis, valueAxisUnitLabel, valueExtremes } from '@/lib/valueAxis';
import { useMergePairing } from '@/stores/editing/merge';

const HEIGHT = 140;
const MARGIN = { top: 5, right: 10, left: 0, bottom: 0 };
// Room the tooltip takes, so that it turns to the pointer's other side before it leaves the chart.
const TOOLTIP_OFFSET = 10;
const TOOLTIP_WIDTH = 110;
const TOOLTIP_HEIGHT = 64;
const AXIS_TICK = { fontSize: AXIS_LABEL_SIZE, fill: '#666' };
const AXIS_TITLE = { fontSize: AXIS_LABEL_SIZE, fill: '#888' };
const LEGEND_STYLE = { fontSize: 11 };

const lines = [
  { key: 'primary', nameKey: 'merge.primary_label', dash: undefined },
  { key: 'secondary', nameKey: 'merge.secondary_label', dash: '5 5' },
] as const;

interface Series {
  primary: ComparisonRow[];
  secondary: ComparisonRow[];
}

/**
 * The preview's two tracks over their own distance, one chart per channel either of them has.
 * The charts come in one task each, so that the window shows the preview and answers between
 * them rather than standing still until the last one is drawn.
 */
export function MergeComparisonCharts() {
  const preview = useMergePairing((s) => s.mergePreview);
  const data = useMemo(() => {
    if (preview === null) return null;
    const keys = new Set(chartedChannels(preview.primary_points, preview.secondary_points));
    return {
      series: { primary: toComparisonSeries(preview.primary_points), secondary: toComparisonSeries(preview.secondary_points) },
      channels: CHANNELS.filter((c) => keys.has(c.channel)),
    };
  }, [preview]);
  const [progress, setProgress] = useState<{ of: typeof data; count: number }>({ of: null, count: 0 });
  const count = progress.of === data ? progress.count : 0;

  useEffect(() => {
    if (data === null || count >= data.channels.length) return;
    const timer = setTimeout(() => setProgress({ of: data, count: count + 1 }), 0);
    return () => clearTimeout(timer);
  }, [data, count]);

  if (data === null || data.channels.length === 0) return null;
  return (
    <div className="flex flex-col gap-4" data-testid="merge-comparison-charts">
      {data.channels.slice(0, count).map((c) => (
        <ComparisonChart key={c.channel} spec={c} series={data.series} />
      ))}
    </div>
  );
}

/** Where the pointer is over a chart: the distance under it and its place in the chart. */
interface Hover {
  distance: number;
  x: number;
  y: number;
}

function ComparisonChart({ spec, series }: { spec: ChannelSpec; series: Series }) {
  const { t } = useTranslation();
  const [plotRef, width] = useElementWidth<HTMLDivElement>();
  const [hover, setHover] = useState<Hover | null>(null);
  // Over both tracks' values, so that the two lines share the axis the labels are measured for.
  const axis = useMemo(() => {
    const values = (rows: readonly ComparisonRow[]) => rows.map((r) => r[spec.channel]);
    return valueAxis(...valueExtremes(values(series.primary), values(series.secondary)));
  }, [series, spec.channel]);
  const unitLabel = useMemo(() => valueAxisUnitLabel(spec.unit, AXIS_TITLE), [spec.unit]);
  const plotLeft = MARGIN.left + axis.width;
  const columns = Math.max(0, width - plotLeft - MARGIN.right);
  const length = Math.max(series.primary.at(-1)?.distance ?? 0, series.secondary.at(-1)?.distance ?? 0);
  // Each track is thinned on its own, to the plot's width: the lines stay light at any length.
  const primary = useMemo(() => comparisonLine(series.primary, spec.channel, columns), [series.primary, spec.channel, columns]);
  const secondary = useMemo(
    () => comparisonLine(series.secondary, spec.channel, columns),
    [series.secondary, spec.channel, columns],
  );

  // Built once per change of its inputs, so that a hover redraws the tooltip alone.
  const chart = useMemo(
    () =>
      columns > 0 && (
        <LineChart width={width} height={HEIGHT} margin={MARGIN}>
          <XAxis
            dataKey="distance"
            type="number"
            // The whole of the longer track, whichever of its points the thinned lines keep.
            domain={[0, length]}
            allowDuplicatedCategory={false}
            interval="preserveStartEnd"
            tickFormatter={(m: number) => (m / 1000).toFixed(1)}
            tick={AXIS_TICK}
            stroke="#666"
          />
          <YAxis width={axis.width} domain={axis.domain} ticks={axis.ticks} tick={AXIS_TICK} stroke="#666" label={unitLabel} />
          <Legend verticalAlign="top" height={24} iconType="line" wrapperStyle={LEGEND_STYLE} />
          {lines.map((l) => (
            <Line
              key={l.key}
              data={l.key === 'primary' ? primary : secondary}
              dataKey="value"
              name={t(l.nameKey)}
              stroke={comparisonColors[l.key]}
              strokeWidth={2}
              strokeDasharray={l.dash}
              dot={false}
              connectNulls
              isAnimationActive={false}
            />
          ))}
        </LineChart>
      ),
    [columns, width, length, axis, unitLabel, primary, secondary, t],
  );

  const onMove = (e: React.MouseEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const x = e.clientX - box.left;
    const across = (x - plotLeft) / columns;
    if (!(across >= 0 && across <= 1) || length <= 0) setHover(null);
    else setHover({ distance: across * length, x, y: e.clientY - box.top });
  };

  return (
    <div className="rounded-lg border bg-card p-4" data-comparison-channel={spec.channel}>
      <div className="mb-2 text-xs text-muted-foreground">{`${t(spec.titleKey)} (${spec.unit})`}</div>
      <div
        ref={plotRef}
        className="relative"
        style={{ height: HEIGHT }}
        data-testid={`comparison-plot-${spec.channel}`}
        onMouseMove={onMove}
        onMouseLeave={() => setHover(null)}
      >
        {chart}
        {hover !== null && (
          <div
            className="pointer-events-none absolute top-0 left-0 z-10"
            // Beside the pointer, on its left once it would leave the chart on the right.
            style={{
              transform: `translate(${hover.x + TOOLTIP_OFFSET + TOOLTIP_WIDTH > width ? hover.x - TOOLTIP_OFFSET - TOOLTIP_WIDTH : hover.x + TOOLTIP_OFFSET}px, ${Math.min(hover.y, HEIGHT - TOOLTIP_HEIGHT)}px)`,
            }}
          >
            <ComparisonTooltip distance={hover.distance} spec={spec} series={series} />
          </div>
        )}
      </div>
    </div>
  );
}

/** Both tracks' values at the hovered distance, read from all their points, not the drawn ones. */
function ComparisonTooltip({ distance, spec, series }: { distance: number; spec: ChannelSpec; series: Series }) {
  const values = [
    { color: comparisonColors.primary, value: valueAtDistance(series.primary, spec.channel, distance) },
    { color: comparisonColors.secondary, value: valueAtDistance(series.secondary, spec.channel, distance) },
  ];
  return (
    <div
      className="border bg-card whitespace-nowrap text-card-foreground shadow-md"
      style={{ borderRadius: 6, fontSize: 12, padding: '6px 8px', minWidth: TOOLTIP_WIDTH }}
      data-testid="comparison-tooltip"
    >
      <div>{`${(distance / 1000).toFixed(2)} km`}</div>
      {values.map((l, i) => (
        <div key={i} style={{ color: l.color }}>
          {l.value === null ? '-' : `${l.value.toFixed(1)} ${spec.unit}`}
        </div>
      ))}
    </div>
  );
}
