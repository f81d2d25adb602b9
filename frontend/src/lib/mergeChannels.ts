// The channels of the two tracks of a merge: the short list in the preview bar, and the series
// that the comparison charts draw for each track.
import { decimate, nearestSorted } from './chartSeries';
import { toTrackViewPoints } from './trackViewPoints';
import type { TrackPointData } from '@/lib/nativeCommands';

export type ComparisonChannel = 'elevation' | 'heart_rate' | 'power' | 'cadence' | 'speed' | 'temperature';

/** One point of a track as the comparison charts read it; speed in km/h. */
export type ComparisonRow = Pick<TrackPointData, ComparisonChannel> & {
  /** Metres from the track's first point. */
  distance: number;
};

export interface ComparisonChannelSpec {
  key: ComparisonChannel;
  labelKey: `charts.${ComparisonChannel}`;
  unit: string;
}

/** The charted channels, in the order the charts stand. */
export const COMPARISON_CHANNELS: readonly ComparisonChannelSpec[] = [
  { key: 'elevation', labelKey: 'charts.elevation', unit: 'm' },
  { key: 'heart_rate', labelKey: 'charts.heart_rate', unit: 'bpm' },
  { key: 'power', labelKey: 'charts.power', unit: 'W' },
  { key: 'cadence', labelKey: 'charts.cadence', unit: 'rpm' },
  { key: 'speed', labelKey: 'charts.speed', unit: 'km/h' },
  { key: 'temperature', labelKey: 'charts.temperature', unit: '°C' },
];

export function toComparisonSeries(points: readonly TrackPointData[]): ComparisonRow[] {
  return toTrackViewPoints(points).map((p) => ({
    distance: p.distance,
    elevation: p.elevation,
    heart_rate: p.heartRate,
    cadence: p.cadence,
    power: p.power,
    speed: p.speed === null ? null : p.speed * 3.6,
    temperature: p.temperature,
  }));
}

/** The channels that at least one point of either track has a value for, in chart order. */
export function chartedChannels(
  primary: readonly TrackPointData[],
  secondary: readonly TrackPointData[],
): ComparisonChannel[] {
  const has = (key: ComparisonChannel) => {
    const present = (p: TrackPointData) => p[key] !== null && p[key] !== undefined;
    return primary.some(present) || secondary.some(present);
  };
  return COMPARISON_CHANNELS.map((c) => c.key).filter(has);
}

/** One drawn entry of a comparison line. */
export interface ComparisonEntry {
  distance: number;
  value: number | null;
}

function channelValues(rows: readonly ComparisonRow[], key: ComparisonChannel): Float64Array {
  const values = new Float64Array(rows.length);
  for (let i = 0; i < rows.length; i++) values[i] = rows[i][key] ?? NaN;
  return values;
}

/**
 * The entries that a line `columns` pixels wide draws of one channel: every point of a short
 * track, else the lowest and highest value of each column, so that no spike goes missing.
 */
export function comparisonLine(rows: readonly ComparisonRow[], key: ComparisonChannel, columns: number): ComparisonEntry[] {
  return decimate(channelValues(rows, key), columns).map((e) => ({ distance: rows[e.index].distance, value: e.value }));
}

/**
 * The value of the point nearest to `distance` metres along a track, read from all its points;
 * null past either end of the track or where that point has none.
 */
export function valueAtDistance(rows: readonly ComparisonRow[], key: ComparisonChannel, distance: number): number | null {
  if (rows.length === 0 || distance < 0 || distance > rows[rows.length - 1].distance) return null;
  return rows[nearestSorted(rows.length, (i) => rows[i].distance, distance)][key];
}

const SHORT_NAMES: Readonly<Record<string, string>> = {
  heart_rate: 'HR',
  elevation: 'Elev',
  cadence: 'Cad',
  power: 'Pwr',
  speed: 'Spd',
};

/** The preview bar's short list of a track's channels; unknown names are shown as received. */
export function formatChannelList(channels: readonly string[]): string {
  return channels.map((c) => (Object.hasOwn(SHORT_NAMES, c) ? SHORT_NAMES[c] : c)).join(', ');
}
