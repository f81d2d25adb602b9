// The records the native side answers with, as the page receives them (parsed JSON). They are
// declared in the generated bindings; this module keeps the short import path for type-only use.
export type {
  AppError,
  CommandError,
  EditResult,
  ExportResult,
  MergePreviewResult,
  MergeResult,
  MergeType,
  Result,
  SpikeCandidate,
  SplitResult,
  TrackPointData,
  TrackSummary,
  UndoRedoState,
} from './bindings';
