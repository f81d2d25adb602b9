import { useEffect, useMemo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ApplyBar, type ApplyBarKind } from '@/components/ApplyBar';
import { EditingToolbar } from '@/components/EditingToolbar';
import { EmptyState } from '@/components/EmptyState';
import { StatsBar } from '@/components/StatsBar';
import { Separator } from '@/components/ui/separator';
import { SidebarTrigger } from '@/components/ui/sidebar';
import { Skeleton } from '@/components/ui/skeleton';
import { useTrackData } from '@/hooks/useTrackData';
import { lazyView } from '@/lib/lazyView';
import type { TrackSummary } from '@/lib/nativeCommands';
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

function TrackBody({ summary, points }: { summary: TrackSummary; points: TrackViewPoint[] }) {
  const activeTool = useTool((s) => s.activeTool);
  const isPreviewActive = usePicks((s) => s.isPreviewActive);
  const markedCount = usePicks((s) => s.markedPoints.size);
  const hasMergePreview = useMergePairing((s) => s.mergePreview !== null);
  const elevationGain = useMemo(() => computeElevationGain(points), [points]);
  const applyBar = applyBarFor(activeTool, isPreviewActive, markedCount);

  return (
    <>
      <div className="max-h-[40vh] shrink-0 overflow-y-auto" data-testid="top-area">
        <div data-tour="stats-bar">
          <StatsBar summary={summary} elevationGain={elevationGain} />
        </div>
        <div data-tour="editing-toolbar">
          <EditingToolbar />
        </div>
        {activeTool === 'merge' && <MergeController />}
        {applyBar !== null && <ApplyBar tool={applyBar} data={points} />}
      </div>
      <div className="flex min-h-0 flex-1 flex-col">
        <div className="flex min-h-0 flex-[3]" data-tour="map-area">
          <div className="min-w-0 flex-1">
            <TrackMap points={points} />
          </div>
          {activeTool === 'spike-detection' && <SpikeDetectionPanel />}
        </div>
        <div className="flex min-h-0 flex-[2] flex-col gap-4 overflow-y-auto border-t p-4" data-tour="charts-area">
          {activeTool === 'merge' && hasMergePreview ? (
            <MergeComparisonCharts />
          ) : (
            <TrackCharts data={points} summary={summary} />
          )}
        </div>
      </div>
    </>
  );
}

function SelectedTrack({ summary }: { summary: TrackSummary }) {
  const { t } = useTranslation();
  const { data, isLoading, error } = useTrackData(summary.id);
  useEffect(() => {
    void preloadTrackViews();
  }, []);

  let body: ReactNode = null;
  if (isLoading) {
    body = (
      <div className="flex min-h-0 flex-1 flex-col gap-2 p-4" data-testid="track-loading">
        <Skeleton className="h-10 w-full" />
        <Skeleton className="w-full flex-1" />
      </div>
    );
  } else if (error !== null) {
    body = (
      <div className="flex flex-1 flex-col items-center justify-center gap-1 p-4 text-center" data-testid="track-error">
        <p className="text-sm font-medium text-destructive">{t('main.load_error')}</p>
        <p className="text-xs text-muted-foreground">{error}</p>
      </div>
    );
  } else if (data !== null) {
    body = <TrackBody summary={summary} points={data} />;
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

  let view: ReactNode;
  if (files.length === 0) {
    view = (
      <>
        <Header />
        <div className="min-h-0 flex-1 overflow-y-auto">
          <EmptyState isDragging={isDragging} onImportClick={onImportClick} />
        </div>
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

  return <main className="flex min-h-0 min-w-0 flex-1 flex-col" data-testid="main-content">{view}</main>;
}
