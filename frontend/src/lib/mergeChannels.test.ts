import { describe, expect, it } from 'vitest';
import type { TrackPointData } from '@/lib/nativeCommands';
import { trackPoint } from '@/test/records';
import { greatCircleDistance } from './greatCircleDistance';
import {
  chartedChannels,
  comparisonLine,
  formatChannelList,
  toComparisonSeries,
  valueAtDistance,
  type ComparisonRow,
} from './mergeChannels';

// Points 0.001° of latitude apart along a meridian: about 111 m each.
const STEP = greatCircleDistance(0, 0, 0.001, 0);
const along = (n: number, over: (i: number) => Partial<TrackPointData> = () => ({})) =>
  Array.from({ length: n }, (_, i) => trackPoint(i * 0.001, 0, over(i)));

describe('toComparisonSeries', () => {
  it('adds up the distance from the first point and takes the channels as received, speed in km/h', () => {
    const rows = toComparisonSeries(
      along(3, (i) => ({
        elevation: i === 1 ? null : 400 + i,
        heart_rate: 120,
        cadence: 80,
        power: i === 2 ? 0 : 250,
        speed: i === 0 ? null : 5,
        temperature: -2.5,
      })),
    );
    expect(rows.map((r) => r.distance)).toEqual([0, STEP, expect.closeTo(2 * STEP, 6)]);
    expect(rows[0]).toEqual({ distance: 0, elevation: 400, heart_rate: 120, cadence: 80, power: 250, speed: null, temperature: -2.5 });
    expect(rows[1]).toMatchObject({ elevation: null, speed: 18 });
    // A zero is a value, not a missing one.
    expect(rows[2]).toMatchObject({ power: 0, speed: 18 });
  });

  it('gives an empty series for a track without points', () => {
    expect(toComparisonSeries([])).toEqual([]);
  });
});

describe('chartedChannels', () => {
  it.each<[string, Partial<TrackPointData>[], Partial<TrackPointData>[], string[]]>([
    ['no channel in either track', [{}], [{}], []],
    ['a channel of the secondary alone', [{}], [{}, { heart_rate: 140 }], ['heart_rate']],
    ['a value of zero', [{ power: 0 }], [], ['power']],
    [
      'every channel, in the charts order',
      [{ temperature: 20, speed: 3, cadence: 90 }],
      [{ power: 200, heart_rate: 100, elevation: 5 }],
      ['elevation', 'heart_rate', 'power', 'cadence', 'speed', 'temperature'],
    ],
  ])('%s', (_, primary, secondary, expected) => {
    const points = (list: Partial<TrackPointData>[]) => list.map((p, i) => trackPoint(i * 0.001, 0, p));
    expect(chartedChannels(points(primary), points(secondary))).toEqual(expected);
  });
});

describe('comparison lines', () => {
  const rows = (values: (number | null)[]): ComparisonRow[] =>
    toComparisonSeries(along(values.length, (i) => ({ elevation: values[i] })));

  it('draws every point of a short track at its own distance', () => {
    const line = comparisonLine(rows([1, null, 3]), 'elevation', 100);
    expect(line).toEqual([
      { distance: 0, value: 1 },
      { distance: STEP, value: null },
      { distance: expect.closeTo(2 * STEP, 6), value: 3 },
    ]);
  });

  it('thins a long track to the plot width and keeps its spike', () => {
    const values = Array.from({ length: 5000 }, (_, i) => (i === 3217 ? 900 : 100 + (i % 7)));
    const line = comparisonLine(rows(values), 'elevation', 200);
    expect(line.length).toBeLessThanOrEqual(400);
    expect(Math.max(...line.map((e) => e.value ?? 0))).toBe(900);
    expect(line.map((e) => e.distance)).toEqual([...line.map((e) => e.distance)].sort((a, b) => a - b));
  });

  it('reads the value of the nearest point, nothing past either end of the track', () => {
    const r = rows([10, 20, null, 40]);
    expect(valueAtDistance(r, 'elevation', 0)).toBe(10);
    expect(valueAtDistance(r, 'elevation', 0.6 * STEP)).toBe(20);
    expect(valueAtDistance(r, 'elevation', 2 * STEP)).toBeNull();
    expect(valueAtDistance(r, 'elevation', 3 * STEP + 1)).toBeNull();
    expect(valueAtDistance(r, 'elevation', -1)).toBeNull();
    expect(valueAtDistance([], 'elevation', 0)).toBeNull();
  });
});

describe('formatChannelList', () => {
  it.each<[string[], string]>([
    [[], ''],
    [['heart_rate', 'cadence', 'power', 'temperature', 'speed', 'elevation'], 'HR, Cad, Pwr, temperature, Spd, Elev'],
    [['elevation'], 'Elev'],
    [['constructor', 'gradient'], 'constructor, gradient'],
  ])('%j reads %j', (channels, text) => {
    expect(formatChannelList(channels)).toBe(text);
  });
});
