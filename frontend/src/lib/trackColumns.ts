import { CHANNEL_NAMES, type Channel } from './channels';
import { TrackGeometry } from './map/trackGeometry';
import type { TrackViewPoint } from './trackViewPoints';

/**
 * The figures of a converted track that the views pass over point by point, held beside its
 * points as packed numbers: each channel's values and the map's geometry. A pass over a million
 * point objects costs tens of milliseconds each time; over a typed array, a few. A long track's
 * conversion fills them a slice at a time as it goes (ColumnFiller), so that no view's first
 * render reads every point object again; any other list of points gets each the first time it
 * is asked for. The points must not change after their columns were taken.
 */
interface Columns {
  channels: Map<Channel, Float64Array>;
  geometry: TrackGeometry | null;
}

const byPoints = new WeakMap<readonly TrackViewPoint[], Columns>();

function columnsOf(points: readonly TrackViewPoint[]): Columns {
  let columns = byPoints.get(points);
  if (!columns) {
    columns = { channels: new Map(), geometry: null };
    byPoints.set(points, columns);
  }
  return columns;
}

/** The channel's value at every point in the wire's unit, NaN where a point has none. */
export function channelColumn(points: readonly TrackViewPoint[], channel: Channel): Float64Array {
  const columns = columnsOf(points);
  let values = columns.channels.get(channel);
  if (!values) {
    values = new Float64Array(points.length);
    fillChannel(values, points, channel, 0, points.length);
    columns.channels.set(channel, values);
  }
  return values;
}

/** The channel's column if it has been taken already, without taking it. */
export function takenChannelColumn(points: readonly TrackViewPoint[], channel: Channel): Float64Array | undefined {
  return byPoints.get(points)?.channels.get(channel);
}

/** The map's index of the points' positions. */
export function trackGeometry(points: readonly TrackViewPoint[]): TrackGeometry {
  const columns = columnsOf(points);
  columns.geometry ??= new TrackGeometry(points);
  return columns.geometry;
}

function fillChannel(values: Float64Array, points: readonly TrackViewPoint[], channel: Channel, from: number, to: number) {
  for (let i = from; i < to; i++) {
    const v = points[i][channel];
    values[i] = v === null ? NaN : v;
  }
}

/** A column for each channel, by its wire name. */
export type ChannelColumns = Record<Channel, Float64Array>;

/** A list's channels and positions as columns, NaN where a point has no value. */
export interface TakenColumns {
  channels: ChannelColumns;
  lat: Float64Array;
  lon: Float64Array;
}

/**
 * Takes the columns of a list of points while the list is being filled in order, slice by
 * slice: the filler of the list writes each point's channels into `channels` as it writes the
 * point, calls fill() after each slice, and attach() once the list is whole.
 */
export class ColumnFiller {
  readonly channels: ChannelColumns;
  private readonly geometry: TrackGeometry;
  private filled = 0;

  /** With `taken`, the list's channels and positions as columns already, one value per point. */
  constructor(
    private readonly points: readonly TrackViewPoint[],
    private readonly taken?: TakenColumns,
  ) {
    this.channels =
      taken?.channels ?? (Object.fromEntries(CHANNEL_NAMES.map((c) => [c, new Float64Array(points.length)])) as ChannelColumns);
    this.geometry = new TrackGeometry(points, 0);
  }

  /** Takes the points from the last slice's end up to `to`, which are in the list by now. */
  fill(to: number): void {
    if (this.taken) this.geometry.indexPositions(this.taken.lat, this.taken.lon, this.filled, to);
    else this.geometry.index(this.points, this.filled, to);
    this.filled = to;
  }

  /** Hands the columns to the whole list, once every point has been taken. */
  attach(): void {
    if (this.filled !== this.points.length) throw new Error('columns taken before the points were all there');
    byPoints.set(this.points, { channels: new Map(Object.entries(this.channels) as [Channel, Float64Array][]), geometry: this.geometry });
  }
}
