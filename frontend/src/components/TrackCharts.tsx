import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { CHANNELS, channelSpec, type ChannelSpec } from '@/lib/channels';
import { MARKS, markAfterPaint } from '@/lib/marks';
import type { TrackSummary } from '@/lib/nativeCommands';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useTurns } from '@/hooks/useTurns';
import type { Pace } from '@/lib/nextTask';
import { useViewStore, type GradientChannel } from '@/stores/useViewStore';
import { curvePaints } from './charts/paintQueue';
import { PendingChart } from './charts/PendingChart';
import { PointerCell, PointerContext } from './charts/pointerHover';
import { useRehearsal } from './rehearsal';
import { SeriesChart, type HoverCallback } from './charts/SeriesChart';

export { ChartHeader } from './charts/ChartHeader';
export type { HoverCallback } from './charts/SeriesChart';

// The elevation chart stands where the points hold elevations; each other one where the
// summary's flag says the track holds its channel.
const elevationChart = channelSpec('elevation');

/** The charts after the elevation chart, in the order they stand. */
export const dataChannels: readonly ChannelSpec[] = CHANNELS.filter((c) => c !== elevationChart);

export const chartHeights = { elevation: 200, channel: 160 } as const;

// The charts a turn draws, by the points each goes through: each turn also pays a layout of the
// page, so fewer turns of more charts reach the last chart sooner, and more turns of fewer keep
// each task shorter. A short track's charts all come in one turn; a long one's a few a turn.
const CHART_POINTS_A_TURN = 300_000;
const LEAST_CHARTS_A_TURN = 3;

/** How many charts over `points` points one turn draws. */
export function chartsATurn(points: number): number {
  return Math.max(LEAST_CHARTS_A_TURN, Math.floor(CHART_POINTS_A_TURN / Math.max(1, points)));
}

/**
 * The charts of the selected track over its points: elevation first, then one chart for each
 * channel the summary reports. The charts draw a thinned series; every figure they show is read
 * from the full points. With a `pace`, new points reach a few charts a turn, in order: until its
 * turn a chart keeps what it drew, or its card stands empty where it had drawn nothing.
 */
export function TrackCharts({
  data,
  summary,
  pace,
  onDrawn,
}: {
  data: TrackViewPoint[];
  summary: TrackSummary;
  pace?: Pace;
  /** Called with `data` once every chart shows it, its curve painted; the page paints after. */
  onDrawn?: (data: TrackViewPoint[]) => void;
}) {
  const activeChannel = useViewStore((s) => s.activeGradientChannel);
  const columnRef = useRef<HTMLDivElement>(null);
  const lastChannel = useRef(activeChannel);
  const [pointer] = useState(() => new PointerCell());
  const rehearsal = useRehearsal();
  // Every move is handed on as it comes, the view store first: the map marker then measures its
  // tooltip while nothing else has changed, and the charts' marks only move. The page draws once
  // the event is through; waiting for an animation frame instead would show the move a frame later.
  const onHover = useCallback<HoverCallback>(
    (move) => {
      if (move.hover !== undefined) {
        const point = move.hover === null ? undefined : data[move.hover];
        const view = useViewStore.getState();
        if (move.hover !== null && point) view.setHoverPoint(move.hover, point.distance, 'chart');
        else view.clearHover();
      }
      pointer.set(move.pointer);
    },
    [data, pointer],
  );

  const hasElevation = useMemo(() => data.some((p) => p.elevation !== null), [data]);
  const charts = [...(hasElevation ? [elevationChart] : []), ...dataChannels.filter((c) => summary[c.flag])];
  const drawn = useTurns(charts, data, pace, chartsATurn(data.length));
  const complete = charts.every((c) => drawn.get(c) === data);

  // The curves' bitmaps follow the charts, each in a task of its own: the charts have drawn the
  // data once the last of them is painted.
  useEffect(() => {
    if (!complete || rehearsal) return;
    return curvePaints.afterAll(() => {
      onDrawn?.(data);
      if (data.length > 0) markAfterPaint(MARKS.chartsPainted, { points: data.length });
    });
  }, [data, rehearsal, complete, onDrawn]);

  useEffect(() => {
    if (lastChannel.current === activeChannel) return;
    lastChannel.current = activeChannel;
    scrollToChannel(columnRef.current, activeChannel);
  }, [activeChannel]);

  if (data.length === 0) return null;
  return (
    <PointerContext.Provider value={pointer}>
    <div ref={columnRef} className="flex flex-col gap-4">
      {charts.map((c) => {
        const points = drawn.get(c);
        if (points === undefined) return <PendingChart key={c.channel} spec={c} height={chartHeight(c)} />;
        return c === elevationChart ? (
          <ElevationChart key={c.channel} points={points} onHover={onHover} />
        ) : (
          <ChannelChart key={c.channel} points={points} onHover={onHover} spec={c} />
        );
      })}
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

function chartHeight(spec: ChannelSpec): number {
  return spec === elevationChart ? chartHeights.elevation : chartHeights.channel;
}

export function ElevationChart({ points, onHover }: { points: TrackViewPoint[]; onHover: HoverCallback }) {
  return <SeriesChart points={points} onHover={onHover} spec={elevationChart} height={chartHeights.elevation} />;
}

/** One channel's chart; its data key, title, unit and colour are those of its row. */
export function ChannelChart({ points, onHover, spec }: { points: TrackViewPoint[]; onHover: HoverCallback; spec: ChannelSpec }) {
  return <SeriesChart points={points} onHover={onHover} spec={spec} height={chartHeights.channel} />;
}
