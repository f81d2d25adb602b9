// Small record builders for unit tests: a valid record with only the fields a test cares about.
import type { MergePreviewResult, SpikeCandidate, TrackPointData, TrackSummary } from '@/lib/nativeCommands';
import type { TrackViewPoint } from '@/lib/trackViewPoints';

export function summary(id: string, over: Partial<TrackSummary> = {}): TrackSummary {
  return {
    id,
    name: id,
    activity_type: null,
    start_time: null,
    duration_seconds: null,
    distance_meters: null,
    point_count: 0,
    segment_count: 0,
    has_heart_rate: false,
    has_power: false,
    has_cadence: false,
    has_elevation: false,
    has_temperature: false,
    has_speed: false,
    source_path: null,
    skipped_fit_records: 0,
    own_start_time: null,
    ...over,
  };
}

/** A point of the views at the given index, with no channels unless given. */
export function viewPoint(index: number, over: Partial<TrackViewPoint> = {}): TrackViewPoint {
  return {
    index,
    lat: 0,
    lon: 0,
    distance: 0,
    elevation: null,
    heart_rate: null,
    power: null,
    cadence: null,
    speed: null,
    temperature: null,
    ...over,
  };
}

/** A spike candidate at the given global point index. */
export function spikeCandidate(pointIndex: number, over: Partial<SpikeCandidate> = {}): SpikeCandidate {
  return {
    point_index: pointIndex,
    segment_index: 0,
    local_index: pointIndex,
    lat: 0,
    lon: 0,
    distance_from_prev: 0,
    distance_from_next: 0,
    implied_speed: 0,
    severity: 0,
    ...over,
  };
}

/** A point as the native side sends it, at the given position, with no channels unless given. */
export function trackPoint(lat: number, lon: number, over: Partial<TrackPointData> = {}): TrackPointData {
  return {
    lat,
    lon,
    elevation: null,
    heart_rate: null,
    cadence: null,
    power: null,
    speed: null,
    temperature: null,
    timestamp: null,
    ...over,
  };
}

/** A merge preview of the given point lists, an overlay unless told otherwise. */
export function mergePreview(over: Partial<MergePreviewResult> = {}): MergePreviewResult {
  return {
    primary_points: [],
    secondary_points: [],
    merged_points: [],
    merge_type: 'Overlay',
    overlap_ratio: 1,
    primary_channels: [],
    secondary_channels: [],
    merged_channels: [],
    ...over,
  };
}
