import { CHANNEL_NAMES } from './channels';
import { greatCircleDistance } from './greatCircleDistance';
import type { ChannelColumns } from './trackColumns';

/**
 * A track's view points as packed columns, one number per point each: what the page's thread
 * gets from the workers in place of the point objects, which they cannot send without copying
 * each one. NaN stands for an absent value; a position is absent in both columns or in neither.
 */
export interface TrackPointColumns {
  length: number;
  lat: Float64Array;
  lon: Float64Array;
  /** Metres along the track, as TrackViewPoint.distance. */
  distance: Float64Array;
  channels: ChannelColumns;
}

/**
 * One part of a reply, read on its own: its points as columns, or a value that is no list (a
 * command's error), or nothing readable. Each part's points are converted without the parts
 * before them, so that parts can be read side by side: `step` holds, for each placed point
 * after the part's first placed one, the metres from the placed point before it; joinParts()
 * adds them up across the parts.
 */
export type PartReading =
  | { kind: 'points'; length: number; lat: Float64Array; lon: Float64Array; step: Float64Array; channels: ChannelColumns }
  | { kind: 'value'; value: unknown }
  | { kind: 'malformed' };

/** What a reply read part by part amounts to. */
export type TrackPartsOutcome =
  | { status: 'ok'; columns: TrackPointColumns }
  /** The command's error, the raw value invoke would reject with. */
  | { status: 'error'; error: unknown }
  /** A reply invoke would reject as malformed, or one that is no list of points. */
  | { status: 'malformed' };

const decoder = new TextDecoder();

/** Reads one UTF-8 part of a get_track_data reply (see PartReading). */
export function readPart(bytes: Uint8Array): PartReading {
  let value: unknown;
  try {
    value = JSON.parse(decoder.decode(bytes));
  } catch {
    return { kind: 'malformed' };
  }
  if (!Array.isArray(value)) return { kind: 'value', value };
  const n = value.length;
  const lat = new Float64Array(n);
  const lon = new Float64Array(n);
  const step = new Float64Array(n);
  const channels = Object.fromEntries(CHANNEL_NAMES.map((c) => [c, new Float64Array(n)])) as ChannelColumns;
  const { elevation, heart_rate, power, cadence, speed, temperature } = channels;
  let placedLat = NaN;
  let placedLon = NaN;
  for (let i = 0; i < n; i++) {
    const p = (value[i] ?? {}) as Record<string, unknown>;
    const pLat = p.lat;
    const pLon = p.lon;
    if (typeof pLat === 'number' && typeof pLon === 'number' && Number.isFinite(pLat) && Number.isFinite(pLon)) {
      if (placedLat === placedLat) step[i] = greatCircleDistance(placedLat, placedLon, pLat, pLon);
      placedLat = pLat;
      placedLon = pLon;
      lat[i] = pLat;
      lon[i] = pLon;
    } else {
      lat[i] = lon[i] = NaN;
    }
    elevation[i] = numberOrNaN(p.elevation);
    heart_rate[i] = numberOrNaN(p.heart_rate);
    power[i] = numberOrNaN(p.power);
    cadence[i] = numberOrNaN(p.cadence);
    speed[i] = numberOrNaN(p.speed);
    temperature[i] = numberOrNaN(p.temperature);
  }
  return { kind: 'points', length: n, lat, lon, step, channels };
}

function numberOrNaN(v: unknown): number {
  return typeof v === 'number' ? v : NaN;
}

/**
 * The reply that the parts, read in the order they came, make with its outcome, as invoke
 * reads it: joined, the value is every part's elements in order; otherwise the last part. The
 * points come out as toTrackViewPoints would convert them, to the last bit of each distance;
 * after each stretch of about a hundred thousand of them the join waits for `pause`.
 */
export async function joinParts(
  parts: readonly PartReading[],
  ok: boolean,
  joined: boolean,
  pause: () => Promise<void> = () => Promise.resolve(),
): Promise<TrackPartsOutcome> {
  if (parts.length === 0 || parts.some((p) => p.kind === 'malformed')) return { status: 'malformed' };
  const last = parts[parts.length - 1];
  if (!ok) {
    // A command's error is one value that is no list: an error in parts, or a list, is none
    // this command sends.
    if ((joined && parts.length > 1) || last.kind !== 'value') return { status: 'malformed' };
    return { status: 'error', error: last.value };
  }
  const taken = joined ? parts : [last];
  const lists = taken.filter((p) => p.kind === 'points');
  if (lists.length !== taken.length) return { status: 'malformed' };
  return { status: 'ok', columns: await joinLists(lists, pause) };
}

type PointsReading = Extract<PartReading, { kind: 'points' }>;

/** Points the join takes before it lets `pause` give the page's thread back. */
const JOIN_SLICE = 100_000;

async function joinLists(lists: readonly PointsReading[], pause: () => Promise<void>): Promise<TrackPointColumns> {
  const n = lists.reduce((sum, l) => sum + l.length, 0);
  const lat = new Float64Array(n);
  const lon = new Float64Array(n);
  const distance = new Float64Array(n);
  const channels = Object.fromEntries(CHANNEL_NAMES.map((c) => [c, new Float64Array(n)])) as ChannelColumns;
  let at = 0;
  let walked = 0;
  let placedLat = NaN;
  let placedLon = NaN;
  let sliceEnd = JOIN_SLICE;
  for (const list of lists) {
    if (at >= sliceEnd) {
      await pause();
      sliceEnd = at + JOIN_SLICE;
    }
    lat.set(list.lat, at);
    lon.set(list.lon, at);
    for (const c of CHANNEL_NAMES) channels[c].set(list.channels[c], at);
    let first = true;
    for (let i = 0; i < list.length; i++) {
      const pLat = list.lat[i];
      if (pLat === pLat) {
        // A part's first placed point goes on from the last placed point of the parts before.
        if (placedLat === placedLat) walked += first ? greatCircleDistance(placedLat, placedLon, pLat, list.lon[i]) : list.step[i];
        first = false;
        placedLat = pLat;
        placedLon = list.lon[i];
      }
      distance[at + i] = walked;
    }
    at += list.length;
  }
  return { length: n, lat, lon, distance, channels };
}

/** Every buffer of a part's reading, for a message that transfers them instead of copying. */
export function readingBuffers(reading: PartReading): ArrayBuffer[] {
  if (reading.kind !== 'points') return [];
  return [reading.lat, reading.lon, reading.step, ...CHANNEL_NAMES.map((c) => reading.channels[c])].map(
    (a) => a.buffer as ArrayBuffer,
  );
}
