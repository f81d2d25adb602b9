// The native commands in the shape of the generated call layer, so that switching over to it
// changes only the import.
import type {
  EditResult,
  ExportResult,
  MergePreviewResult,
  MergeResult,
  MergeType,
  SpikeCandidate,
  SplitResult,
  TrackPointData,
  TrackSummary,
  UndoRedoState,
} from '@/bindings/records';
import { invoke } from './bridge';

export type CommandResult<T> = { status: 'ok'; data: T } | { status: 'error'; error: unknown };

async function call<T>(cmd: string, args?: Record<string, unknown>): Promise<CommandResult<T>> {
  try {
    return { status: 'ok', data: await invoke<T>(cmd, args) };
  } catch (e) {
    if (e instanceof Error) throw e;
    return { status: 'error', error: e };
  }
}

export const commands = {
  claimAnalyticsLaunch: () => invoke<boolean>('claim_analytics_launch'),
  selfUpdatesEnabled: () => invoke<boolean>('self_updates_enabled'),
  migrateDirectData: () => call<number | null>('migrate_direct_data'),
  importFile: (path: string) => call<TrackSummary>('import_file', { path }),
  exportFile: (trackId: string, outputPath: string) => call<ExportResult>('export_file', { trackId, outputPath }),
  listFiles: () => call<TrackSummary[]>('list_files'),
  closeFile: (trackId: string) => call<null>('close_file', { trackId }),
  getTrackData: (trackId: string) => call<TrackPointData[]>('get_track_data', { trackId }),
  trimTrack: (trackId: string, cutIndex: number, fromStart: boolean) =>
    call<EditResult>('trim_track', { trackId, cutIndex, fromStart }),
  cropTrack: (trackId: string, startIndex: number, endIndex: number) =>
    call<EditResult>('crop_track', { trackId, startIndex, endIndex }),
  splitTrack: (trackId: string, splitIndex: number) => call<SplitResult>('split_track', { trackId, splitIndex }),
  detectSpikes: (trackId: string, maxSpeedMs: number) =>
    call<SpikeCandidate[]>('detect_spikes', { trackId, maxSpeedMs }),
  removePoints: (trackId: string, indices: number[]) => call<EditResult>('remove_points', { trackId, indices }),
  updateMetadata: (trackId: string, field: string, value: string | null) =>
    call<EditResult>('update_metadata', { trackId, field, value }),
  shiftTimestamps: (trackId: string, offsetSeconds: number) =>
    call<EditResult>('shift_timestamps', { trackId, offsetSeconds }),
  undoEdit: (trackId: string) => call<EditResult>('undo_edit', { trackId }),
  redoEdit: (trackId: string) => call<EditResult>('redo_edit', { trackId }),
  getUndoRedoState: (trackId: string) => call<UndoRedoState>('get_undo_redo_state', { trackId }),
  undoSplit: (part1Id: string, part2Id: string) => call<EditResult>('undo_split', { part1Id, part2Id }),
  previewMerge: (primaryId: string, secondaryId: string) =>
    call<MergePreviewResult>('preview_merge', { primaryId, secondaryId }),
  mergeTracks: (primaryId: string, secondaryId: string, mergeType: MergeType) =>
    call<MergeResult>('merge_tracks', { primaryId, secondaryId, mergeType }),
  undoMerge: () => call<TrackSummary[]>('undo_merge'),
};
