import { trackPoint } from '@/test/records';
import { greatCircleDistance } from './greatCircleDistance';
import type { TrackPointData } from '@/lib/nativeCommands';
import {
  computeElevationGain,
  hasPosition,
  toTrackViewPoints,
  toTrackViewPointsInSlices,
  viewPointsOfColumns,
  type TrackViewPoint,
} from './trackViewPoints';
import { joinParts, readPart } from './trackPartsReader';

const point = trackPoint;

function withElevations(elevations: (number | null)[]): TrackViewPoint[] {
  return toTrackViewPoints(elevations.map((e, i) => point(45, 7 + i * 0.001, { elevation: e })));
}

describe('toTrackViewPoints', () => {
  it('maps every channel and numbers the points by their global index', () => {
    const [first, second] = toTrackViewPoints([
      point(45, 7, {
        elevation: 300,
        heart_rate: 140,
        cadence: 88,
        power: 250,
        speed: 8.5,
        temperature: 21.5,
        timestamp: '2024-05-01T08:00:00+00:00',
      }),
      point(45.001, 7),
    ]);
    expect(first).toEqual({
      index: 0,
      lat: 45,
      lon: 7,
      distance: 0,
      elevation: 300,
      heart_rate: 140,
      power: 250,
      cadence: 88,
      speed: 8.5,
      temperature: 21.5,
    });
    expect(second).toMatchObject({ index: 1, elevation: null, heart_rate: null, speed: null });
  });

  it('gives a single point a distance of 0', () => {
    expect(toTrackViewPoints([point(10, 20)])[0].distance).toBe(0);
    expect(toTrackViewPoints([])).toEqual([]);
  });

  it('measures one degree of latitude on a meridian as 6371e3 * pi / 180 metres', () => {
    const [, p] = toTrackViewPoints([point(0, 13), point(1, 13)]);
    expect(p.distance).toBeCloseTo((6371e3 * Math.PI) / 180, 6);
    expect(Math.round(p.distance)).toBe(111195);
  });

  it('accumulates across what were segment boundaries on the native side', () => {
    // The native list is flat; the step between the last point of one segment and the first of
    // the next (1 km apart here) counts like any other.
    const segmentGap = 1000 / ((6371e3 * Math.PI) / 180);
    const pts = toTrackViewPoints([point(0, 0), point(0.001, 0), point(0.001 + segmentGap, 0), point(0.002 + segmentGap, 0)]);
    const step = greatCircleDistance(0, 0, 0.001, 0);
    expect(pts[3].distance).toBeCloseTo(2 * step + 1000, 3);
  });
});

describe('points without a position', () => {
  // The native side writes a position that is not finite ("NaN", "1e400" in the file) as null.
  const unplaced = (over: Partial<TrackPointData>) => ({ ...point(0, 0), lat: null, lon: null, ...over });
  it.each<[string, TrackPointData[]]>([
    ['the first point', [unplaced({}), point(0, 0), point(0.001, 0), point(0.002, 0)]],
    ['a middle point', [point(0, 0), point(0.001, 0), unplaced({ lon: 5 }), point(0.002, 0)]],
    ['a point with a latitude alone', [point(0, 0), point(0.001, 0), unplaced({ lat: 3 }), point(0.002, 0)]],
  ])('measure the distance past %s from the points with one', (_name, points) => {
    const view = toTrackViewPoints(points);
    const step = greatCircleDistance(0, 0, 0.001, 0);
    expect(view.map((p) => p.distance)).toEqual(
      view.map((_, i) => expect.closeTo(step * Math.max(0, points.slice(0, i + 1).filter(hasPosition).length - 1), 6)),
    );
    const without = view.findIndex((p) => !hasPosition(p));
    expect(view[without]).toMatchObject({ lat: null, lon: null });
    expect(view.filter(hasPosition)).toHaveLength(3);
  });

  it('leave a track of none at 0 metres', () => {
    expect(toTrackViewPoints([unplaced({}), unplaced({})]).map((p) => p.distance)).toEqual([0, 0]);
  });
});

describe('toTrackViewPointsInSlices', () => {
  it('gives what the conversion at once gives, the distance running on across the slices', async () => {
    // The first point of the second slice has no position: the distance goes on from the last
    // point of the first slice that had one.
    const pts: TrackPointData[] = Array.from({ length: 7 }, (_, i) =>
      i === 3 ? { ...point(0, 0), lat: null, lon: null } : point(45 + i * 0.001, 7 + (i % 3) * 0.002, { elevation: i }),
    );
    let pauses = 0;
    const sliced = await toTrackViewPointsInSlices(pts, 3, async () => {
      pauses++;
    });
    expect(sliced).toEqual(toTrackViewPoints(pts));
    expect(pauses).toBe(2);
  });
});

describe('greatCircleDistance', () => {
  it('is symmetric and zero for the same point', () => {
    expect(greatCircleDistance(48.1, 11.5, 48.1, 11.5)).toBe(0);
    const there = greatCircleDistance(48.1, 11.5, 52.5, 13.4);
    expect(greatCircleDistance(52.5, 13.4, 48.1, 11.5)).toBeCloseTo(there, 6);
    expect(there).toBeGreaterThan(500_000);
    expect(there).toBeLessThan(510_000);
  });
});

describe('computeElevationGain', () => {
  it.each([
    ['rises and falls', [100, 110, 105, 115], 20],
    ['a gap breaks the chain on both sides', [100, null, 120], undefined],
    ['a gap inside a climb', [100, 105, null, 130, 140], 15],
    ['only descends', [300, 250, 200], undefined],
    ['flat', [100, 100], undefined],
    ['one point', [100], undefined],
    ['no elevations', [null, null, null], undefined],
  ])('%s', (_name, elevations, expected) => {
    expect(computeElevationGain(withElevations(elevations as (number | null)[]))).toBe(expected);
  });

  it('is absent without a list', () => {
    expect(computeElevationGain(null)).toBeUndefined();
  });
});

describe('viewPointsOfColumns', () => {
  const source: TrackPointData[] = [
    point(Number.NaN, 7, { power: null }),
    point(45, 7, { elevation: 100 }),
    point(45.001, 7.001, { elevation: 101, power: 150 }),
    point(Number.NaN, Number.NaN),
  ];
  const wire = JSON.parse(JSON.stringify(source)) as TrackPointData[];

  async function lists() {
    const outcome = await joinParts([readPart(new TextEncoder().encode(JSON.stringify(wire)))], true, false);
    if (outcome.status !== 'ok') throw new Error(outcome.status);
    return { lazy: await viewPointsOfColumns(outcome.columns), array: toTrackViewPoints(wire) };
  }

  it.each<[string, (l: readonly TrackViewPoint[]) => unknown]>([
    ['its length', (l) => l.length],
    ['a point by index', (l) => l[2]],
    ['an index past the end', (l) => [l[4], l[-1], (l as unknown as Record<string, unknown>)['01']]],
    ['the first and last placed points', (l) => [l.find(hasPosition), l.findLast(hasPosition)]],
    ['whether any point has a value', (l) => [l.some((p) => p.power !== null), l.some((p) => p.cadence !== null)]],
    ['a pass over every point', (l) => [l.map((p) => p.distance), l.filter(hasPosition).length, [...l].length]],
    ['which indices it has', (l) => [1 in l, 4 in l, l.at(-1)?.index]],
  ])('answers %s as the converted array does', async (_, read) => {
    const { lazy, array } = await lists();
    expect(read(lazy)).toEqual(read(array));
  });

  it('makes each point once', async () => {
    const { lazy } = await lists();
    expect(lazy[1]).toBe(lazy[1]);
    expect(lazy.indexOf(lazy[2])).toBe(2);
  });
});
