import { CHANNEL_NAMES } from './channels';
import type { TrackPointData } from './nativeCommands';
import { channelColumn, trackGeometry } from './trackColumns';
import { joinParts, readPart } from './trackPartsReader';
import { toTrackViewPoints, viewPointsOfColumns } from './trackViewPoints';
import { trackPoint } from '@/test/records';

const encoder = new TextEncoder();

/** Reads the parts, each a JSON text, as the workers do, and joins them with the reply's outcome. */
function read(parts: string[], ok = true, joined = true) {
  // Every stretch of the join waits for a task of its own, as on the page.
  return joinParts(parts.map((part) => readPart(encoder.encode(part))), ok, joined, () => new Promise((r) => setTimeout(r, 0)));
}

/** The list cut into parts of whole elements before each index in `cuts`, as the transport sends it. */
function cut(points: TrackPointData[], cuts: number[]): string[] {
  const bounds = [0, ...cuts, points.length];
  return bounds.slice(1).map((end, k) => JSON.stringify(points.slice(bounds[k], end)));
}

const ride: TrackPointData[] = [
  trackPoint(47.1, 8.5, { elevation: 400, heart_rate: 120, power: 200, cadence: 85, speed: 7.5, temperature: 18, timestamp: '2024-05-01T08:00:00Z' }),
  trackPoint(47.1005, 8.5004, { elevation: 402.5, heart_rate: 122, power: 0, cadence: 0, speed: 7.25, temperature: -2.5, timestamp: '2024-05-01T08:00:01Z' }),
  trackPoint(47.101, 8.5011, { elevation: 401, heart_rate: 125, power: 210, cadence: 86, speed: 7.75, temperature: 18, timestamp: '2024-05-01T08:00:02Z' }),
];
const noChannels = ride.map((p) => ({ ...p, elevation: null, heart_rate: null, power: null, cadence: null, speed: null, temperature: null }));
const someChannels = ride.map((p, i) => ({ ...p, heart_rate: i === 1 ? null : p.heart_rate, power: null }));
const noTime = ride.map((p) => ({ ...p, timestamp: null }));
// Points the map cannot place: the distance walks on from the last placed one.
const gaps: TrackPointData[] = [
  { ...ride[0], lat: null, lon: null },
  ride[1],
  { ...ride[2], lat: 47.2, lon: null },
  { ...ride[0], lat: null, lon: 8.6 },
  ride[2],
];

describe('readPart and joinParts', () => {
  it.each([
    { name: 'every channel', points: ride, cuts: [] },
    { name: 'no channels', points: noChannels, cuts: [] },
    { name: 'some channels missing at some points', points: someChannels, cuts: [] },
    { name: 'no times', points: noTime, cuts: [] },
    { name: 'points without a position', points: gaps, cuts: [] },
    { name: 'one point', points: [ride[1]], cuts: [] },
    { name: 'no points', points: [], cuts: [] },
    { name: 'parts cut inside the list', points: ride, cuts: [1, 2] },
    { name: 'parts cut between points without a position', points: gaps, cuts: [1, 3] },
    { name: 'an empty part among them', points: ride, cuts: [2, 2] },
  ])('reads $name into the points the page thread would convert', async ({ points, cuts }) => {
    const outcome = await read(cut(points, cuts), true, cuts.length > 0);
    if (outcome.status !== 'ok') throw new Error(`read as ${outcome.status}`);
    const expected = toTrackViewPoints(JSON.parse(JSON.stringify(points)) as TrackPointData[]);
    const viewPoints = await viewPointsOfColumns(outcome.columns, 2, () => Promise.resolve());
    expect(Array.from(viewPoints)).toEqual(expected);
    for (const c of CHANNEL_NAMES) expect(channelColumn(viewPoints, c)).toEqual(channelColumn(expected, c));
    const geometry = trackGeometry(viewPoints);
    const reference = trackGeometry(expected);
    expect([geometry.x, geometry.y, geometry.bounds()]).toEqual([reference.x, reference.y, reference.bounds()]);
  });

  it('takes the last part alone as the value of a reply whose parts do not join', async () => {
    const outcome = await read([JSON.stringify(ride), JSON.stringify(gaps)], true, false);
    if (outcome.status !== 'ok') throw new Error(`read as ${outcome.status}`);
    expect(Array.from(await viewPointsOfColumns(outcome.columns))).toEqual(toTrackViewPoints(gaps));
  });

  it.each([
    { name: 'an error in one part', parts: ['{"TrackNotFound":"track_9"}'], error: { TrackNotFound: 'track_9' } },
    { name: 'an error after points', parts: [JSON.stringify(ride), '{"IoError":"disk gone"}'], error: { IoError: 'disk gone' } },
    { name: 'a refusal', parts: ['"Command refusal not allowed by ACL"'], error: 'Command refusal not allowed by ACL' },
  ])('answers $name with the raw value', async ({ parts, error }) => {
    expect(await read(parts, false, false)).toEqual({ status: 'error', error });
  });

  it.each([
    { name: 'a part that is no JSON', parts: ['[1,', '2]'], ok: true, joined: true },
    { name: 'a bad part among good ones', parts: [JSON.stringify(ride), '[{"lat"'], ok: true, joined: true },
    { name: 'no part at all', parts: [], ok: true, joined: false },
    { name: 'a value that is no list', parts: ['{"lat":1}'], ok: true, joined: false },
    { name: 'joined parts that are no lists', parts: ['[]', '7'], ok: true, joined: true },
    { name: 'an error in joined parts', parts: ['[1]', '[2]'], ok: false, joined: true },
    { name: 'an error that is a list', parts: ['[1]'], ok: false, joined: false },
  ])('reads $name as malformed', async ({ parts, ok, joined }) => {
    expect(await read(parts, ok, joined)).toEqual({ status: 'malformed' });
  });
});
