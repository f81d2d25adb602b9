import { trackPoint } from '@/test/records';
import type { TrackPointData } from '@/lib/nativeCommands';
import { CHANNEL_NAMES } from './channels';
import { TrackGeometry } from './map/trackGeometry';
import { channelColumn, trackGeometry } from './trackColumns';
import { toTrackViewPoints, toTrackViewPointsInSlices } from './trackViewPoints';

// Slices that end inside and on the border of the geometry's leaf runs of 32 points, with points
// without a position or a channel on both sides of a border.
const points: TrackPointData[] = Array.from({ length: 150 }, (_, i) =>
  i % 31 === 5
    ? { ...trackPoint(0, 0), lat: null, lon: null }
    : trackPoint(46 + Math.sin(i / 9) * 0.01, 6 + i * 0.0004, {
        elevation: i % 7 === 0 ? null : 400 + (i % 13),
        heart_rate: 120 + (i % 5),
        speed: i % 11 === 0 ? null : i / 10,
      }),
);

describe('the columns a sliced conversion takes', () => {
  it.each([1, 7, 32, 33, 150])('are those of the whole list, in slices of %i points', async (slice) => {
    const sliced = await toTrackViewPointsInSlices(points, slice, async () => {});
    const whole = toTrackViewPoints(points);
    for (const channel of CHANNEL_NAMES) {
      expect(Array.from(channelColumn(sliced, channel))).toEqual(Array.from(channelColumn(whole, channel)));
    }
    expect(Array.from(channelColumn(sliced, 'elevation').slice(0, 8))).toEqual([NaN, 401, 402, 403, 404, NaN, 406, NaN]);

    const taken = trackGeometry(sliced);
    const made = new TrackGeometry(whole);
    expect(Array.from(taken.x)).toEqual(Array.from(made.x));
    expect(Array.from(taken.lat)).toEqual(Array.from(made.lat));
    expect(taken.bounds()).toEqual(made.bounds());
    for (const i of [0, 31, 32, 33, 64, 100, 149]) {
      const [lat, lon] = [46 + Math.sin(i / 9) * 0.01, 6 + i * 0.0004 + 0.00001];
      expect(taken.nearestPoint(lat, lon)).toBe(made.nearestPoint(lat, lon));
      // Over the piece that starts at the last point of a leaf run and ends in the next one.
      const x = (made.x[i] + made.x[Math.min(149, i + 1)]) / 2;
      const y = (made.y[i] + made.y[Math.min(149, i + 1)]) / 2;
      expect(taken.isNearLine(x, y, 1e-9)).toBe(made.isNearLine(x, y, 1e-9));
    }
  });

  it('are the same object for the same points, and taken anew for other points', () => {
    const view = toTrackViewPoints(points);
    expect(channelColumn(view, 'speed')).toBe(channelColumn(view, 'speed'));
    expect(trackGeometry(view)).toBe(trackGeometry(view));
    expect(channelColumn(view.slice(0, 3), 'speed')).toHaveLength(3);
  });
});
