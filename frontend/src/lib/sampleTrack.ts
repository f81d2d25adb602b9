import type { TrackPointData, TrackSummary } from '@/lib/nativeCommands';
import { toTrackViewPoints, type TrackViewPoint } from './trackViewPoints';

/** The points of the sample track: enough for every loop of the views to be compiled. */
export const SAMPLE_POINTS = 2000;

/**
 * A made-up ride with every channel, for the hidden drawing that readies the track views: a
 * winding line of SAMPLE_POINTS points, converted as a fetched track is.
 */
export function sampleTrack(): { summary: TrackSummary; points: TrackViewPoint[] } {
  const raw = new Array<TrackPointData>(SAMPLE_POINTS);
  for (let i = 0; i < SAMPLE_POINTS; i++) {
    const wave = Math.sin(i / 40);
    raw[i] = {
      lat: 46.5 + i * 2e-5,
      lon: 6.6 + wave * 1e-3,
      elevation: 400 + 60 * Math.sin(i / 170),
      heart_rate: Math.round(130 + 20 * wave),
      cadence: Math.round(85 + 5 * wave),
      power: Math.round(200 + 60 * wave),
      speed: 8 + 2 * wave,
      temperature: 15 + i / SAMPLE_POINTS,
      timestamp: null,
    };
  }
  const summary: TrackSummary = {
    id: 'sample',
    name: null,
    activity_type: null,
    start_time: null,
    duration_seconds: null,
    distance_meters: null,
    point_count: SAMPLE_POINTS,
    segment_count: 1,
    has_heart_rate: true,
    has_power: true,
    has_cadence: true,
    has_elevation: true,
    has_temperature: true,
    has_speed: true,
    source_path: null,
    skipped_fit_records: 0,
    own_start_time: null,
  };
  return { summary, points: toTrackViewPoints(raw) };
}
