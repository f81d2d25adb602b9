import type { Channel } from './channels';
import { greatCircleDistance } from './greatCircleDistance';
import { untilNextTask } from './nextTask';
import { channelColumn, ColumnFiller, type ChannelColumns } from './trackColumns';
import type { TrackPointData } from '@/lib/nativeCommands';
import type { TrackPointColumns } from './trackPartsReader';

/**
 * One point of the selected track as the map, the charts and the tool bars see it: its channels
 * in the wire's units, its position null where the file's is not a finite number ("NaN", or past
 * a double's range).
 */
export type TrackViewPoint = Pick<TrackPointData, 'lat' | 'lon' | Channel> & {
  /** Global point index: the index every editing command takes. */
  index: number;
  /**
   * Metres along the track from the first point, across segment boundaries, over the points with
   * a position; a point without one stands where the point before it stood.
   */
  distance: number;
};

/** A point with a position: the map can place it. */
export type PlacedPoint<P extends { lat: number | null; lon: number | null }> = P & { lat: number; lon: number };

/** Whether a point has a position the map can place. */
export function hasPosition<P extends { lat: number | null; lon: number | null }>(p: P): p is PlacedPoint<P> {
  return Number.isFinite(p.lat) && Number.isFinite(p.lon);
}

export function toTrackViewPoints(points: readonly TrackPointData[]): TrackViewPoint[] {
  const out = new Array<TrackViewPoint>(points.length);
  convertRange(points, out, 0, points.length, { distance: 0, placed: null });
  return out;
}

/** The points a slice of the conversion takes before the page gets its thread back. */
export const VIEW_POINT_SLICE = 100_000;

/**
 * The same as toTrackViewPoints, `slice` points at a time, each slice after `pause` resolves
 * (by default the page's next task), so that the conversion of a long track never holds the
 * page's thread for long. Each slice also fills the points' columns (trackColumns), so that the
 * views' first render finds them taken.
 */
export async function toTrackViewPointsInSlices(
  points: readonly TrackPointData[],
  slice = VIEW_POINT_SLICE,
  pause: () => Promise<void> = untilNextTask,
): Promise<TrackViewPoint[]> {
  const out = new Array<TrackViewPoint>(points.length);
  const columns = new ColumnFiller(out);
  const walk: Walk = { distance: 0, placed: null };
  for (let from = 0; from < points.length; from += slice) {
    if (from > 0) await pause();
    const to = Math.min(points.length, from + slice);
    convertRange(points, out, from, to, walk, columns.channels);
    columns.fill(to);
  }
  columns.attach();
  return out;
}

/**
 * The same list as toTrackViewPointsInSlices of the points `columns` were read from
 * (trackPartsReader), whose columns it takes: each point object is made the first time it is
 * read, so that a long track's views, which read their figures from the columns, never wait
 * for a million objects to be made nor the page's memory for them to be freed. The map's
 * index of the positions is taken `slice` points at a time, each slice after `pause`.
 */
export async function viewPointsOfColumns(
  columns: TrackPointColumns,
  slice = VIEW_POINT_SLICE,
  pause: () => Promise<void> = untilNextTask,
): Promise<TrackViewPoint[]> {
  const n = columns.length;
  const made = new Array<TrackViewPoint>(n);
  const indexOf = (key: string | symbol): number => {
    if (typeof key !== 'string') return -1;
    const i = Number(key);
    return Number.isInteger(i) && i >= 0 && i < n && String(i) === key ? i : -1;
  };
  const points = new Proxy(made, {
    get(target, key, receiver) {
      const i = indexOf(key);
      if (i < 0) return Reflect.get(target, key, receiver);
      return (target[i] ??= pointOfColumns(columns, i));
    },
    has(target, key) {
      return indexOf(key) >= 0 || Reflect.has(target, key);
    },
  });
  const filler = new ColumnFiller(points, columns);
  for (let from = 0; from < n; from += slice) {
    if (from > 0) await pause();
    const to = Math.min(n, from + slice);
    filler.fill(to);
  }
  filler.attach();
  return points;
}

function orNull(v: number): number | null {
  return v === v ? v : null;
}

function pointOfColumns({ lat, lon, distance, channels }: TrackPointColumns, i: number): TrackViewPoint {
  const here = lat[i] === lat[i];
  return {
    index: i,
    lat: here ? lat[i] : null,
    lon: here ? lon[i] : null,
    distance: distance[i],
    elevation: orNull(channels.elevation[i]),
    heart_rate: orNull(channels.heart_rate[i]),
    power: orNull(channels.power[i]),
    cadence: orNull(channels.cadence[i]),
    speed: orNull(channels.speed[i]),
    temperature: orNull(channels.temperature[i]),
  };
}

/** How far the conversion has come: the distance so far and the last point with a position. */
interface Walk {
  distance: number;
  placed: PlacedPoint<TrackPointData> | null;
}

/**
 * Converts points [from, to) into `out`, going on from `walk`, which it moves along; with
 * `columns`, writes each point's channels there too (NaN for an absent value).
 */
function convertRange(
  points: readonly TrackPointData[],
  out: TrackViewPoint[],
  from: number,
  to: number,
  walk: Walk,
  columns?: ChannelColumns,
): void {
  let { distance, placed } = walk;
  for (let i = from; i < to; i++) {
    const p = points[i];
    const here = hasPosition(p);
    if (here) {
      if (placed !== null) distance += greatCircleDistance(placed.lat, placed.lon, p.lat, p.lon);
      placed = p;
    }
    const { elevation, heart_rate, power, cadence, speed, temperature } = p;
    out[i] = {
      index: i,
      lat: here ? p.lat : null,
      lon: here ? p.lon : null,
      distance,
      elevation,
      heart_rate,
      power,
      cadence,
      speed,
      temperature,
    };
    if (columns) {
      columns.elevation[i] = elevation ?? NaN;
      columns.heart_rate[i] = heart_rate ?? NaN;
      columns.power[i] = power ?? NaN;
      columns.cadence[i] = cadence ?? NaN;
      columns.speed[i] = speed ?? NaN;
      columns.temperature[i] = temperature ?? NaN;
    }
  }
  walk.distance = distance;
  walk.placed = placed;
}

/**
 * Total climb in metres, or undefined when there is none to show. A point without elevation
 * breaks the chain, so no rise is measured across a gap in the recording.
 */
export function computeElevationGain(points: readonly TrackViewPoint[] | null | undefined): number | undefined {
  if (!points || points.length < 2) return undefined;
  const elevations = channelColumn(points, 'elevation');
  let gain = 0;
  for (let i = 1; i < elevations.length; i++) {
    // An absent elevation is NaN, which is never greater nor less than another.
    const a = elevations[i - 1];
    const b = elevations[i];
    if (b > a) gain += b - a;
  }
  return gain > 0 ? gain : undefined;
}
