import { startTransition, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ApplyBar, type ApplyBarKind } from '@/components/ApplyBar';
import { EditingToolbar } from '@/components/EditingToolbar';
import { EmptyState } from '@/components/EmptyState';
import { RehearsalContext } from '@/components/rehearsal';
import { StatsBar } from '@/components/StatsBar';
import { Separator } from '@/components/ui/separator';
import { SidebarTrigger } from '@/components/ui/sidebar';
import { Skeleton } from '@/components/ui/skeleton';
import { useTrackData } from '@/hooks/useTrackData';
import { nextTask } from '@/lib/nextTask';
import { lazyView } from '@/lib/lazyView';
import { mergeClasses } from '@/lib/utils';
import type { TrackSummary } from '@/lib/nativeCommands';
import { sampleTrack } from '@/lib/sampleTrack';
import { shownName } from '@/lib/shownName';
import { nameOrUntitled } from '@/lib/trackMetadata';
import { computeElevationGain, type TrackViewPoint } from '@/lib/trackViewPoints';
import { useMergePairing } from '@/stores/editing/merge';
import { usePicks } from '@/stores/editing/picks';
import { useTool, type ToolId } from '@/stores/editing/tool';
import { useFileStore } from '@/stores/useFileStore';

export interface MainContentProps {
  isDragging: boolean;
  onImportClick: () => void;
}

// The map, the charts and the tools' panels are not in the first frame: their code and that of
// their libraries is fetched a moment after the start, or when a track is selected before that.
const fillPlace = <div className="h-full w-full" />;
const TrackMap = lazyView(() => import('@/components/TrackMap').then((m) => m.TrackMap), fillPlace);
const TrackCharts = lazyView(() => import('@/components/TrackCharts').then((m) => m.TrackCharts), fillPlace);
const MergeComparisonCharts = lazyView(
  () => import('@/components/MergeComparisonCharts').then((m) => m.MergeComparisonCharts),
  fillPlace,
);
const MetadataPopover = lazyView(
  () => import('@/components/MetadataPopover').then((m) => m.MetadataPopover),
  <div className="size-8" />,
);
const ExportMenu = lazyView(() => import('@/components/ExportMenu').then((m) => m.ExportMenu), <div className="h-8" />);
const MergeController = lazyView(() => import('@/components/MergeController').then((m) => m.MergeController));
const SpikeDetectionPanel = lazyView(() =>
  import('@/components/SpikeDetectionPanel').then((m) => m.SpikeDetectionPanel),
);

/** Every view of a selected track whose code comes on demand; a selection asks for it at once,
 * while the track's points are still on their way. */
export async function preloadTrackViews(): Promise<void> {
  const views = [TrackMap, TrackCharts, MetadataPopover, ExportMenu, MergeController, SpikeDetectionPanel, MergeComparisonCharts];
  await Promise.all(views.map((view) => view.preload()));
}

// The rehearsal of the track views: asked for once after the start, drawn while the window shows
// no track, and over once drawn or once a track comes first.
type RehearsalStage = 'idle' | 'asked' | 'over';
const rehearsal = { stage: 'idle' as RehearsalStage, listeners: new Set<() => void>(), ended: [] as (() => void)[] };

function setRehearsalStage(stage: RehearsalStage): void {
  if (rehearsal.stage === stage || rehearsal.stage === 'over') return;
  rehearsal.stage = stage;
  for (const listener of rehearsal.listeners) listener();
  if (stage === 'over') for (const resolve of rehearsal.ended.splice(0)) resolve();
}

function subscribeRehearsal(listener: () => void): () => void {
  rehearsal.listeners.add(listener);
  return () => rehearsal.listeners.delete(listener);
}

/**
 * Draws the map and the charts once over a sample track, hidden, while the window shows no track,
 * so that the first track the user opens finds their code compiled, the map library set up and
 * the charts' width measured, and is drawn as fast as the ones after it. Resolves once that
 * drawing has been taken down, or at once where it has been already or a track came first.
 */
export function rehearseTrackViews(): Promise<void> {
  if (rehearsal.stage === 'over') return Promise.resolve();
  return new Promise((resolve) => {
    rehearsal.ended.push(resolve);
    setRehearsalStage('asked');
  });
}

/** Whether the rehearsal is to be drawn; it comes in a transition, rendered in slices that let
 * the page answer the user meanwhile. */
function useRehearsalAsked(): boolean {
  const [asked, setAsked] = useState(rehearsal.stage === 'asked');
  useEffect(() => {
    const follow = () => startTransition(() => setAsked(rehearsal.stage === 'asked'));
    follow();
    return subscribeRehearsal(follow);
  }, []);
  return asked;
}

// Frames the hidden drawing stays for: the map draws its layers in the frame after its own.
const REHEARSAL_FRAMES = 2;

function Rehearsal() {
  const [sample] = useState(sampleTrack);
  useEffect(() => {
    let frame = 0;
    let timer = 0;
    let frames = 0;
    const end = () => setRehearsalStage('over');
    const next = () => {
      if (typeof requestAnimationFrame !== 'function' || ++frames > REHEARSAL_FRAMES) {
        timer = window.setTimeout(end, 0);
        return;
      }
      frame = requestAnimationFrame(next);
    };
    next();
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      end();
    };
  }, []);
  return (
    <RehearsalContext.Provider value={true}>
      <div className="pointer-events-none invisible absolute inset-x-0 top-12 bottom-0 flex flex-col" aria-hidden inert>
        <MapAndCharts map={<TrackMap points={sample.points} />} charts={<TrackCharts data={sample.points} summary={sample.summary} />} />
      </div>
    </RehearsalContext.Provider>
  );
}

/** The map row over the charts area, as a track's body lays them out; `marked` for the tour's marks. */
function MapAndCharts({
  map,
  beside,
  charts,
  marked = false,
  hidden = false,
}: {
  map: ReactNode;
  beside?: ReactNode;
  charts: ReactNode;
  marked?: boolean;
  hidden?: boolean;
}) {
  return (
    <div className={mergeClasses('flex min-h-0 flex-1 flex-col', hidden && 'invisible')}>
      <div className="flex min-h-0 flex-[3]" data-tour={marked ? 'map-area' : undefined}>
        <div className="min-w-0 flex-1">{map}</div>
        {beside}
      </div>
      <div
        className="flex min-h-0 flex-[2] flex-col gap-4 overflow-y-auto border-t p-4"
        data-tour={marked ? 'charts-area' : undefined}
      >
        {charts}
      </div>
    </div>
  );
}

/** The active tool's apply bar, shown once there is something to apply. */
export function applyBarFor(tool: ToolId | null, isPreviewActive: boolean, markedCount: number): ApplyBarKind | null {
  if (tool === null || tool === 'merge' || tool === 'spike-detection') return null;
  if (!isPreviewActive && !(tool === 'remove-points' && markedCount > 0)) return null;
  if (tool === 'trim-start' || tool === 'trim-end') return 'trim';
  return tool;
}

function Header({ children }: { children?: ReactNode }) {
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 border-b px-4">
      <SidebarTrigger />
      {children}
    </header>
  );
}

const trackLoading = (
  <div className="flex min-h-0 flex-1 flex-col gap-2 p-4" data-testid="track-loading">
    <Skeleton className="h-10 w-full" />
    <Skeleton className="w-full flex-1" />
  </div>
);

// A track's charts come after the map and the figures, in as many tasks as their points take.
const chartPace = nextTask;

/**
 * A track's figures, tools, map and charts. They are built hidden under the loading frame, the
 * charts and their curves over a few tasks, and shown together once the last curve is painted:
 * the track reaches the screen whole, in one paint. While newer points of the track load
 * (`loading`), the views stay built under the loading frame and draw the new points in place once
 * they are in.
 */
function TrackBody({ summary, points, loading }: { summary: TrackSummary; points: TrackViewPoint[]; loading: boolean }) {
  const [drawn, setDrawn] = useState<TrackViewPoint[] | null>(null);
  const activeTool = useTool((s) => s.activeTool);
  const isPreviewActive = usePicks((s) => s.isPreviewActive);
  const markedCount = usePicks((s) => s.markedPoints.size);
  const hasMergePreview = useMergePairing((s) => s.mergePreview !== null);
  const elevationGain = useMemo(() => computeElevationGain(points), [points]);
  const applyBar = applyBarFor(activeTool, isPreviewActive, markedCount);
  const mergeCharts = activeTool === 'merge' && hasMergePreview;
  const shown = !loading && (drawn === points || mergeCharts);
  useLayoutEffect(() => {
    if (mergeCharts) setDrawn(points);
  }, [mergeCharts, points]);
  // Newer points of a track drawn before are drawn under the loading frame with the figures and
  // tools unseen but not hidden: a hidden control loses the focus, and a key pressed on the Undo
  // button would undo once and then do nothing. The map and the charts, costly to paint even
  // unseen, are hidden.
  const refreshing = !shown && drawn !== null;

  return (
    <>
      {!shown && <div className="absolute inset-x-0 top-12 bottom-0 flex flex-col">{trackLoading}</div>}
      <div className={mergeClasses('flex min-h-0 flex-1 flex-col', !shown && 'pointer-events-none', !shown && !refreshing && 'invisible')} aria-busy={!shown}>
        <div className={mergeClasses('max-h-[40vh] shrink-0 overflow-y-auto', refreshing && 'opacity-0')} data-testid="top-area">
          <div data-tour="stats-bar">
            <StatsBar summary={summary} elevationGain={elevationGain} />
          </div>
          <div data-tour="editing-toolbar">
            <EditingToolbar />
          </div>
          {activeTool === 'merge' && <MergeController />}
          {applyBar !== null && <ApplyBar tool={applyBar} data={points} />}
        </div>
        <MapAndCharts
          marked
          hidden={refreshing}
          map={<TrackMap points={points} held={loading} />}
          beside={activeTool === 'spike-detection' && <SpikeDetectionPanel />}
          charts={
            mergeCharts ? (
              <MergeComparisonCharts />
            ) : (
              <TrackCharts data={points} summary={summary} pace={chartPace} onDrawn={setDrawn} />
            )
          }
        />
      </div>
    </>
  );
}

function SelectedTrack({ summary }: { summary: TrackSummary }) {
  const { t } = useTranslation();
  const { data, isLoading, error } = useTrackData(summary.id);
  // The points last shown of this track: while newer ones load, its views stay built over them.
  const shownPoints = useRef<{ track: string; points: TrackViewPoint[] } | null>(null);
  if (!isLoading && error === null && data !== null) shownPoints.current = { track: summary.id, points: data };
  const kept = shownPoints.current?.track === summary.id ? shownPoints.current.points : null;
  useEffect(() => {
    void preloadTrackViews();
    // A track shown is rehearsal enough.
    setRehearsalStage('over');
  }, []);

  let body: ReactNode = null;
  if (isLoading && kept !== null) {
    body = <TrackBody key={summary.id} summary={summary} points={kept} loading />;
  } else if (isLoading) {
    body = trackLoading;
  } else if (error !== null) {
    body = (
      <div className="flex flex-1 flex-col items-center justify-center gap-1 p-4 text-center" data-testid="track-error">
        <p className="text-sm font-medium text-destructive">{t('main.load_error')}</p>
        <p className="text-xs text-muted-foreground">{error}</p>
      </div>
    );
  } else if (data !== null) {
    body = <TrackBody key={summary.id} summary={summary} points={data} loading={false} />;
  }

  return (
    <>
      <Header>
        <Separator orientation="vertical" className="mr-2 h-5!" />
        <h1 className="min-w-0 flex-1 truncate text-sm font-medium" data-testid="track-title">
          {shownName(nameOrUntitled(summary.name, t('sidebar.untitled')))}
        </h1>
        <MetadataPopover summary={summary} />
        <div data-tour="export-button">
          <ExportMenu
            trackId={summary.id}
            originalName={summary.name ?? undefined}
            sourcePath={summary.source_path ?? undefined}
          />
        </div>
      </Header>
      {body}
    </>
  );
}

export function MainContent({ isDragging, onImportClick }: MainContentProps) {
  const { t } = useTranslation();
  const files = useFileStore((s) => s.files);
  const selectedFileId = useFileStore((s) => s.selectedFileId);
  const selected = files.find((f) => f.id === selectedFileId) ?? null;
  const rehearsalAsked = useRehearsalAsked();

  let view: ReactNode;
  if (files.length === 0) {
    view = (
      <>
        <Header />
        <div className="min-h-0 flex-1 overflow-y-auto">
          <EmptyState isDragging={isDragging} onImportClick={onImportClick} />
        </div>
        {rehearsalAsked && <Rehearsal />}
      </>
    );
  } else if (selected === null) {
    view = (
      <>
        <Header />
        <div className="flex flex-1 items-center justify-center">
          <p className="text-sm text-muted-foreground" data-testid="select-prompt">
            {t('main.select_file')}
          </p>
        </div>
      </>
    );
  } else {
    view = <SelectedTrack summary={selected} />;
  }

  return <main className="relative flex min-h-0 min-w-0 flex-1 flex-col" data-testid="main-content">{view}</main>;
}
