// The channels of the two tracks of a merge: the short list in the preview bar, and the series
// that the comparison charts draw for each track.
import { CHANNEL_NAMES, CHANNELS, channelSpec, isChannel, type Channel } from './channels';
import { decimate, nearestSorted } from './chartSeries';
import { toTrackViewPoints } from './trackViewPoints';
import type { TrackPointData } from '@/lib/nativeCommands';

/** One point of a track as the comparison charts read it; each channel in the unit it is shown in. */
export type ComparisonRow = Pick<TrackPointData, Channel> & {
  /** Metres from the track's first point. */
  distance: number;
};

export function toComparisonSeries(points: readonly TrackPointData[]): ComparisonRow[] {
  return toTrackViewPoints(points).map((p) => {
    const row = { distance: p.distance } as ComparisonRow;
    for (const c of CHANNELS) {
      const value = p[c.channel];
      row[c.channel] = value === null || c.scale === 1 ? value : value * c.scale;
    }
    return row;
  });
}

/** The channels that at least one point of either track has a value for, in chart order. */
export function chartedChannels(
  primary: readonly TrackPointData[],
  secondary: readonly TrackPointData[],
): Channel[] {
  const has = (key: Channel) => {
    const present = (p: TrackPointData) => p[key] !== null && p[key] !== undefined;
    return primary.some(present) || secondary.some(present);
  };
  return CHANNEL_NAMES.filter(has);
}

/** One drawn entry of a comparison line. */
export interface ComparisonEntry {
  distance: number;
  value: number | null;
}

function channelValues(rows: readonly ComparisonRow[], key: Channel): Float64Array {
  const values = new Float64Array(rows.length);
  for (let i = 0; i < rows.length; i++) values[i] = rows[i][key] ?? NaN;
  return values;
}

/**
 * The entries that a line `columns` pixels wide draws of one channel: every point of a short
 * track, else the lowest and highest value of each column, so that no spike goes missing.
 */
export function comparisonLine(rows: readonly ComparisonRow[], key: Channel, columns: number): ComparisonEntry[] {
  return decimate(channelValues(rows, key), columns).map((e) => ({ distance: rows[e.index].distance, value: e.value }));
}

/**
 * The value of the point nearest to `distance` metres along a track, read from all its points;
 * null past either end of the track or where that point has none.
 */
export function valueAtDistance(rows: readonly ComparisonRow[], key: Channel, distance: number): number | null {
  if (rows.length === 0 || distance < 0 || distance > rows[rows.length - 1].distance) return null;
  return rows[nearestSorted(rows.length, (i) => rows[i].distance, distance)][key];
}

/** The preview bar's short list of a track's channels; unknown names are shown as received. */
export function formatChannelList(channels: readonly string[]): string {
  return channels.map((c) => (isChannel(c) ? (channelSpec(c).shortName ?? c) : c)).join(', ');
}
