import { greatCircleDistance } from './greatCircleDistance';
import type { TrackPointData } from '@/lib/nativeCommands';

/** One point of the selected track as the map, the charts and the tool bars see it. */
export interface TrackViewPoint {
  /** Global point index: the index every editing command takes. */
  index: number;
  lat: number;
  lon: number;
  /** Metres along the track from the first point, across segment boundaries. */
  distance: number;
  elevation: number | null;
  heartRate: number | null;
  power: number | null;
  cadence: number | null;
  speed: number | null;
  temperature: number | null;
}

export function toTrackViewPoints(points: readonly TrackPointData[]): TrackViewPoint[] {
  const out = new Array<TrackViewPoint>(points.length);
  let distance = 0;
  for (let i = 0; i < points.length; i++) {
    const p = points[i];
    if (i > 0) {
      const prev = points[i - 1];
      distance += greatCircleDistance(prev.lat, prev.lon, p.lat, p.lon);
    }
    out[i] = {
      index: i,
      lat: p.lat,
      lon: p.lon,
      distance,
      elevation: p.elevation,
      heartRate: p.heart_rate,
      power: p.power,
      cadence: p.cadence,
      speed: p.speed,
      temperature: p.temperature,
    };
  }
  return out;
}

/**
 * Total climb in metres, or undefined when there is none to show. A point without elevation
 * breaks the chain, so no rise is measured across a gap in the recording.
 */
export function computeElevationGain(points: readonly TrackViewPoint[] | null | undefined): number | undefined {
  if (!points || points.length < 2) return undefined;
  let gain = 0;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1].elevation;
    const b = points[i].elevation;
    if (a !== null && b !== null && b > a) gain += b - a;
  }
  return gain > 0 ? gain : undefined;
}
