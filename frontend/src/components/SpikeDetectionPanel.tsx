import { useEffect, useState } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { LoaderCircle, Radar, X } from 'lucide-react';
import { toast } from 'sonner';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Slider } from '@/components/ui/slider';
import { KMH_PER_MPS } from '@/lib/channels';
import { applyEditResult } from '@/lib/editResult';
import { commands, type SpikeCandidate } from '@/lib/nativeCommands';
import { trackOperation } from '@/lib/trackOperation';
import { mergeClasses } from '@/lib/utils';
import { spikes, useSpikes, type SpikeSource, type SpikesState } from '@/stores/editing/spikes';
import { tool } from '@/stores/editing/tool';
import { useFileStore } from '@/stores/useFileStore';

const DEFAULT_SENSITIVITY = 50;

// A search outlives the panel, which goes while the points reload or when the tool is left and
// taken again; only the newest search's answer may fill the list.
let latestSearch = 0;

/** The speed in metres per second above which a point counts as a spike: higher sensitivity, lower speed. */
export function sensitivityToMaxSpeed(sensitivity: number): number {
  return 83 - (sensitivity / 100) * 69;
}

const wholeNumber = (value: number) => value.toFixed(0);

// The native side sends a float that is not finite as null.
function finite(value: number | null | undefined): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** How full and how red a row's bar is: a candidate without a measurable speed is as bad as it gets. */
export function shownSeverity(candidate: SpikeCandidate): number {
  if (!finite(candidate.implied_speed) || !finite(candidate.severity)) return 1;
  return Math.min(1, Math.max(0, candidate.severity));
}

export function severityColour(severity: number): string {
  if (severity > 0.7) return '#ef4444';
  if (severity > 0.4) return '#f59e0b';
  return '#eab308';
}

/**
 * Whether the candidates in the store were found on the track and points shown now. After an
 * edit, an undo or a change of track their indices name other points, so they must not be
 * offered for removal any more.
 */
function candidatesAreCurrent(source: SpikeSource | null, trackId: string | null, dataVersion: number): boolean {
  return source === null || (source.trackId === trackId && source.dataVersion === dataVersion);
}

function includedIndices(s: SpikesState): number[] {
  return s.spikeCandidates
    .map((c) => c.point_index)
    .filter((i) => !s.spikesExcluded.has(i))
    .sort((a, b) => a - b);
}

function cancel(): void {
  spikes().clearSpikes();
  tool().setActiveTool(null);
}

export interface SpikeCandidateRowProps {
  candidate: SpikeCandidate;
  excluded: boolean;
  onToggle: (pointIndex: number) => void;
}

export function SpikeCandidateRow({ candidate, excluded, onToggle }: SpikeCandidateRowProps) {
  const severity = shownSeverity(candidate);
  const speed = finite(candidate.implied_speed) ? `${wholeNumber(candidate.implied_speed * KMH_PER_MPS)} km/h` : '--';
  const distance = (m: number | null) => (finite(m) ? wholeNumber(m) : '--');
  return (
    <li
      className={mergeClasses(
        'flex flex-wrap items-center gap-x-2 gap-y-1 rounded-md px-2 py-1.5 text-xs',
        excluded ? 'opacity-50' : 'hover:bg-accent',
      )}
      data-testid="spike-row"
      data-point-index={candidate.point_index}
      data-excluded={excluded}
    >
      <Checkbox
        checked={!excluded}
        onCheckedChange={() => onToggle(candidate.point_index)}
        aria-label={`#${candidate.point_index}`}
      />
      <span className="font-mono">#{candidate.point_index}</span>
      <span className={severity > 0.5 ? 'text-red-400' : undefined} data-testid="spike-speed">
        {speed}
      </span>
      <div className="h-1.5 min-w-8 flex-1 overflow-hidden rounded-full bg-muted">
        <div
          className="h-full rounded-full"
          data-testid="spike-severity"
          style={{ width: `${Math.round(severity * 100)}%`, backgroundColor: severityColour(severity) }}
        />
      </div>
      <span className="ml-auto text-right text-muted-foreground" data-testid="spike-distances">
        {distance(candidate.distance_from_prev)}m / {distance(candidate.distance_from_next)}m
      </span>
    </li>
  );
}

async function detectSpikes(maxSpeed: number, t: TFunction): Promise<void> {
  const { selectedFileId: trackId, dataVersion } = useFileStore.getState();
  if (trackId === null) return;
  const source = { trackId, dataVersion };
  const search = ++latestSearch;
  const superseded = () => search !== latestSearch || tool().activeTool !== 'spike-detection';
  spikes().setIsDetectingSpikes(true);
  try {
    const result = await trackOperation('detect_spikes', () => commands.detectSpikes(trackId, maxSpeed));
    if (superseded()) return;
    if (result.status !== 'ok') {
      toast.error(t('editing.toasts.spike_detection_failed'));
      return;
    }
    spikes().setSpikeCandidates(result.data, source);
    if (result.data.length === 0) toast.info(t('editing.toasts.spikes_none'));
  } catch {
    // the call did not get through: nothing to tell the user beyond the idle button
  } finally {
    if (search === latestSearch) spikes().setIsDetectingSpikes(false);
  }
}

async function removeIncludedSpikes(t: TFunction): Promise<void> {
  const { selectedFileId: trackId, dataVersion } = useFileStore.getState();
  if (trackId === null) return;
  const found = spikes();
  if (!candidatesAreCurrent(found.spikeSource, trackId, dataVersion)) {
    found.clearSpikes();
    return;
  }
  const indices = includedIndices(found);
  if (indices.length === 0) return;
  let result;
  try {
    result = await trackOperation('remove_spikes', () => commands.removePoints(trackId, indices), [trackId]);
  } catch {
    return;
  }
  if (result === null) return;
  if (result.status !== 'ok') {
    toast.error(t('editing.toasts.spikes_remove_failed'));
    return;
  }
  applyEditResult(result.data);
  cancel();
  toast.success(t('editing.toasts.spikes_removed', { count: indices.length }));
}

interface SensitivityControlProps {
  sensitivity: number;
  onSensitivity: (sensitivity: number) => void;
  isDetecting: boolean;
  onDetect: () => void;
}

function SensitivityControl({ sensitivity, onSensitivity, isDetecting, onDetect }: SensitivityControlProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2 border-b px-3 py-3">
      {/* A narrow panel in a wordy language puts the speed under the label, never into it. */}
      <div className="flex flex-wrap items-baseline justify-between gap-x-3 gap-y-0.5 text-xs">
        <span>{t('editing.spike_detection.sensitivity')}</span>
        <span className="ml-auto whitespace-nowrap text-muted-foreground" data-testid="spike-max-speed">
          {t('editing.spike_detection.max_speed', { kmh: wholeNumber(sensitivityToMaxSpeed(sensitivity) * KMH_PER_MPS) })}
        </span>
      </div>
      <Slider
        min={0}
        max={100}
        step={1}
        value={[sensitivity]}
        onValueChange={(v) => onSensitivity(v[0] ?? DEFAULT_SENSITIVITY)}
        aria-label={t('editing.spike_detection.sensitivity')}
      />
      <div className="flex justify-between text-[0.625rem] text-muted-foreground">
        <span>{t('editing.spike_detection.conservative')}</span>
        <span>{t('editing.spike_detection.aggressive')}</span>
      </div>
      <Button className="w-full" size="sm" disabled={isDetecting} onClick={onDetect}>
        {isDetecting ? (
          <>
            <LoaderCircle className="animate-spin" />
            {t('editing.spike_detection.detecting')}
          </>
        ) : (
          t('editing.spike_detection.detect_button')
        )}
      </Button>
    </div>
  );
}

function CandidateList({ isDetecting }: { isDetecting: boolean }) {
  const { t } = useTranslation();
  const candidates = useSpikes((s) => s.spikeCandidates);
  const excluded = useSpikes((s) => s.spikesExcluded);
  const toggleExcluded = useSpikes((s) => s.toggleSpikeExcluded);
  return (
    <div className="min-h-24 flex-1 overflow-y-auto px-1 py-2">
      {candidates.length === 0 ? (
        <p className="px-2 py-6 text-center text-xs text-muted-foreground" data-testid="spike-empty">
          {t(isDetecting ? 'editing.spike_detection.analyzing' : 'editing.spike_detection.empty_prompt')}
        </p>
      ) : (
        <ul className="flex flex-col gap-0.5">
          {candidates.map((c) => (
            <SpikeCandidateRow
              key={c.point_index}
              candidate={c}
              excluded={excluded.has(c.point_index)}
              onToggle={toggleExcluded}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

function RemovalBar({ includedCount, onRemove }: { includedCount: number; onRemove: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2 border-t px-3 py-3">
      <p className="text-xs" data-testid="spike-summary">
        {t('editing.spike_detection.selected_summary', { count: includedCount })}
      </p>
      <div className="flex gap-2">
        <Button variant="outline" size="sm" className="flex-1" onClick={cancel}>
          {t('common.cancel')}
        </Button>
        <Button variant="destructive" size="sm" className="flex-1" disabled={includedCount === 0} onClick={onRemove}>
          {t('editing.spike_detection.remove_all')}
        </Button>
      </div>
    </div>
  );
}

export function SpikeDetectionPanel() {
  const { t } = useTranslation();
  const [sensitivity, setSensitivity] = useState(DEFAULT_SENSITIVITY);
  const selectedFileId = useFileStore((s) => s.selectedFileId);
  const dataVersion = useFileStore((s) => s.dataVersion);
  const candidates = useSpikes((s) => s.spikeCandidates);
  const excluded = useSpikes((s) => s.spikesExcluded);
  const isDetecting = useSpikes((s) => s.isDetectingSpikes);
  const stale = useSpikes((s) => !candidatesAreCurrent(s.spikeSource, selectedFileId, dataVersion));

  useEffect(() => {
    if (stale) spikes().clearSpikes();
  }, [stale]);

  const includedCount = candidates.length - candidates.filter((c) => excluded.has(c.point_index)).length;

  return (
    <aside
      className="flex w-80 max-w-[50%] shrink-0 flex-col overflow-y-auto border-l bg-card"
      data-testid="spike-panel"
    >
      <div className="flex items-center gap-2 border-b px-3 py-2">
        <Radar className="size-4 text-muted-foreground" />
        <h2 className="flex-1 text-sm font-medium">{t('editing.spike_detection.title')}</h2>
        <Button variant="ghost" size="icon-xs" aria-label={t('common.cancel')} onClick={cancel}>
          <X />
        </Button>
      </div>
      <SensitivityControl
        sensitivity={sensitivity}
        onSensitivity={setSensitivity}
        isDetecting={isDetecting}
        onDetect={() => void detectSpikes(sensitivityToMaxSpeed(sensitivity), t)}
      />
      <CandidateList isDetecting={isDetecting} />
      {candidates.length > 0 && (
        <RemovalBar includedCount={includedCount} onRemove={() => void removeIncludedSpikes(t)} />
      )}
    </aside>
  );
}
