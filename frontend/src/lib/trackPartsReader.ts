import { CHANNEL_NAMES } from './channels';
import { greatCircleDistance } from './greatCircleDistance';
import type { ChannelColumns } from './trackColumns';

/**
 * A track's view points as packed columns, one number per point each: what a worker hands the
 * page's thread in place of the point objects, which it cannot send without copying each one.
 * NaN stands for an absent value; a position is absent in both columns or in neither.
 */
export interface TrackPointColumns {
  length: number;
  lat: Float64Array;
  lon: Float64Array;
  /** Metres along the track, as TrackViewPoint.distance. */
  distance: Float64Array;
  channels: ChannelColumns;
}

/** What a reply read part by part amounts to. */
export type TrackPartsOutcome =
  | { status: 'ok'; columns: TrackPointColumns }
  /** The command's error, the raw value invoke would reject with. */
  | { status: 'error'; error: unknown }
  /** A reply invoke would reject as malformed, or one that is no list of points. */
  | { status: 'malformed' };

const FIRST_CAPACITY = 1024;

/**
 * Reads a get_track_data reply from the UTF-8 parts the bridge's invokeParts hands over, in the
 * order they came: each part is parsed and its points converted as it arrives, so that a long
 * reply's work goes on while the rest is still on its way. finish() takes the reply's outcome
 * and reads the parts as invoke would: joined, the value is every part's elements in order;
 * otherwise it is the last part.
 */
export class TrackPartsReader {
  private readonly decoder = new TextDecoder();
  private columns = emptyColumns(FIRST_CAPACITY);
  private length = 0;
  private distance = 0;
  private placedLat = NaN;
  private placedLon = NaN;
  private parts = 0;
  private readable = true;
  /** Whether every part so far was a list, and the last part's value. */
  private allLists = true;
  private last: unknown = undefined;
  /** Where the last part's points start in the columns. */
  private lastStart = 0;

  push(bytes: Uint8Array): void {
    if (!this.readable) return;
    let value: unknown;
    try {
      value = JSON.parse(this.decoder.decode(bytes));
    } catch {
      this.readable = false;
      return;
    }
    this.parts++;
    this.last = value;
    this.lastStart = this.length;
    if (Array.isArray(value)) this.append(value);
    else this.allLists = false;
  }

  finish(ok: boolean, joined: boolean): TrackPartsOutcome {
    if (!this.readable || this.parts === 0) return { status: 'malformed' };
    if (!ok) {
      // A command's error is one value; an error as long as to come in parts is none this
      // command sends.
      return joined && this.parts > 1 ? { status: 'malformed' } : { status: 'error', error: this.last };
    }
    if (joined) return this.allLists ? { status: 'ok', columns: this.taken() } : { status: 'malformed' };
    if (!Array.isArray(this.last)) return { status: 'malformed' };
    if (this.lastStart > 0) {
      // The value is the last part alone: its points start the track afresh.
      const last = this.last;
      this.reset();
      this.append(last);
    }
    return { status: 'ok', columns: this.taken() };
  }

  private reset(): void {
    this.columns = emptyColumns(FIRST_CAPACITY);
    this.length = 0;
    this.distance = 0;
    this.placedLat = this.placedLon = NaN;
  }

  /** Converts the points as toTrackViewPoints does, going on from the points before them. */
  private append(points: readonly unknown[]): void {
    this.reserve(this.length + points.length);
    const { lat, lon, distance, channels } = this.columns;
    const { elevation, heart_rate, power, cadence, speed, temperature } = channels;
    let walked = this.distance;
    let placedLat = this.placedLat;
    let placedLon = this.placedLon;
    let i = this.length;
    for (const item of points) {
      const p = (item ?? {}) as Record<string, unknown>;
      const pLat = p.lat;
      const pLon = p.lon;
      if (typeof pLat === 'number' && typeof pLon === 'number' && Number.isFinite(pLat) && Number.isFinite(pLon)) {
        if (placedLat === placedLat) walked += greatCircleDistance(placedLat, placedLon, pLat, pLon);
        placedLat = pLat;
        placedLon = pLon;
        lat[i] = pLat;
        lon[i] = pLon;
      } else {
        lat[i] = lon[i] = NaN;
      }
      distance[i] = walked;
      elevation[i] = numberOrNaN(p.elevation);
      heart_rate[i] = numberOrNaN(p.heart_rate);
      power[i] = numberOrNaN(p.power);
      cadence[i] = numberOrNaN(p.cadence);
      speed[i] = numberOrNaN(p.speed);
      temperature[i] = numberOrNaN(p.temperature);
      i++;
    }
    this.length = i;
    this.distance = walked;
    this.placedLat = placedLat;
    this.placedLon = placedLon;
  }

  private reserve(needed: number): void {
    if (needed <= this.columns.lat.length) return;
    let capacity = this.columns.lat.length;
    while (capacity < needed) capacity *= 2;
    const grown = emptyColumns(capacity);
    copyColumns(this.columns, grown, this.length);
    this.columns = grown;
  }

  /** The columns cut to the points read, each in a buffer of its own that can be transferred. */
  private taken(): TrackPointColumns {
    const exact = emptyColumns(this.length);
    copyColumns(this.columns, exact, this.length);
    return { length: this.length, ...exact };
  }
}

function numberOrNaN(v: unknown): number {
  return typeof v === 'number' ? v : NaN;
}

type ColumnSet = Omit<TrackPointColumns, 'length'>;

function emptyColumns(capacity: number): ColumnSet {
  return {
    lat: new Float64Array(capacity),
    lon: new Float64Array(capacity),
    distance: new Float64Array(capacity),
    channels: Object.fromEntries(CHANNEL_NAMES.map((c) => [c, new Float64Array(capacity)])) as ChannelColumns,
  };
}

function copyColumns(from: ColumnSet, to: ColumnSet, length: number): void {
  to.lat.set(from.lat.subarray(0, length));
  to.lon.set(from.lon.subarray(0, length));
  to.distance.set(from.distance.subarray(0, length));
  for (const c of CHANNEL_NAMES) to.channels[c].set(from.channels[c].subarray(0, length));
}

/** Every buffer of the columns, for a message that transfers them instead of copying. */
export function columnBuffers(columns: TrackPointColumns): ArrayBuffer[] {
  return [columns.lat, columns.lon, columns.distance, ...CHANNEL_NAMES.map((c) => columns.channels[c])].map(
    (a) => a.buffer as ArrayBuffer,
  );
}
