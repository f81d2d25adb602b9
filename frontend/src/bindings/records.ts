// The records the native side answers with, as the page receives them (parsed JSON). Every key is
// always present; an absent value is null. A float that is not finite arrives as null even where
// the field is not nullable (an infinite `implied_speed`, for instance).

export interface TrackSummary {
  id: string;
  name: string | null;
  activity_type: string | null;
  /** ISO 8601 string representation of the start time */
  start_time: string | null;
  duration_seconds: number | null;
  distance_meters: number | null;
  point_count: number;
  segment_count: number;
  has_heart_rate: boolean;
  has_power: boolean;
  has_cadence: boolean;
  has_elevation: boolean;
  has_temperature: boolean;
  has_speed: boolean;
  source_path: string | null;
  skipped_fit_records: number;
}

export interface TrackPointData {
  lat: number;
  lon: number;
  elevation: number | null;
  heart_rate: number | null;
  cadence: number | null;
  power: number | null;
  speed: number | null;
  temperature: number | null;
  /** ISO 8601 timestamp string */
  timestamp: string | null;
}

export interface UndoRedoState {
  can_undo: boolean;
  can_redo: boolean;
  undo_description: string | null;
  redo_description: string | null;
}

export interface EditResult {
  summary: TrackSummary;
  undo_redo: UndoRedoState;
}

export interface SplitResult {
  part1: TrackSummary;
  part2: TrackSummary;
  /** ID of the original track that was split (now removed) */
  original_id: string;
}

export interface ExportResult {
  path: string;
  strava_warnings: string[];
}

export interface MergeResult {
  merged: TrackSummary;
  primary_id: string;
  secondary_id: string;
}

export type MergeType = 'Sequential' | 'Overlay';

export interface MergePreviewResult {
  primary_points: TrackPointData[];
  secondary_points: TrackPointData[];
  merged_points: TrackPointData[];
  merge_type: MergeType;
  overlap_ratio: number;
  primary_channels: string[];
  secondary_channels: string[];
  merged_channels: string[];
}

export interface SpikeCandidate {
  /** Global flat index across all segments */
  point_index: number;
  /** Index of the segment containing this point */
  segment_index: number;
  /** Index within the segment */
  local_index: number;
  /** Latitude of the spike point (for frontend display) */
  lat: number;
  /** Longitude of the spike point (for frontend display) */
  lon: number;
  /** Distance from previous point in meters */
  distance_from_prev: number;
  /** Distance from next point in meters */
  distance_from_next: number;
  /** Implied speed in m/s (max of speed to/from neighboring points) */
  implied_speed: number;
  /** Severity score normalized 0.0 - 1.0 */
  severity: number;
}

export type AppError =
  | { ParseError: string }
  | { IoError: string }
  | { TrackNotFound: string }
  | { ExportError: string }
  | { ValidationError: string }
  | { EditError: string };
