import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { gradientPalettes } from '@/lib/trackColors';
import { buildColorTable, channelColorTable, colorIndices } from './lineColors';

function points(values: { elevation?: number | null; heart_rate?: number | null }[]): TrackViewPoint[] {
  return values.map((v, index) => ({
    index,
    lat: 0,
    lon: index,
    distance: index,
    elevation: v.elevation ?? null,
    heart_rate: v.heart_rate ?? null,
    power: null,
    cadence: null,
    speed: null,
    temperature: null,
  }));
}

describe('colour table', () => {
  it('samples the palette at the middle of each of 256 steps', () => {
    const table = buildColorTable(gradientPalettes.elevation);
    expect(table.css).toHaveLength(256);
    // #2563eb → #f59e0b → #ef4444: entry 0 lies 0.5/256 past the first stop, entry 255 just
    // short of the last, entry 128 just past the middle stop.
    expect(table.css[0]).toBe('#2663ea');
    expect(table.css[127]).toBe('#f49e0c');
    expect(table.css[128]).toBe('#f59e0b');
    expect(table.css[255]).toBe('#ef4444');
    expect(Array.from(table.rgb.slice(0, 3))).toEqual([0x26, 0x63, 0xea]);
  });

  it('orders the stops by position and is built once per channel', () => {
    const reversed = buildColorTable([...gradientPalettes.cadence].reverse());
    expect(reversed.css).toEqual(buildColorTable(gradientPalettes.cadence).css);
    expect(channelColorTable('power')).toBe(channelColorTable('power'));
  });
});

describe('colorIndices', () => {
  it('spreads the range over the table, the maximum on the last entry', () => {
    expect(Array.from(colorIndices(points([{ elevation: 100 }, { elevation: 150 }, { elevation: 200 }]), 'elevation'))).toEqual([
      0, 128, 255,
    ]);
  });

  it('counts absent values as 0, also for the range', () => {
    const track = points([{ heart_rate: 100 }, { heart_rate: null }, { heart_rate: 200 }]);
    expect(Array.from(colorIndices(track, 'heart_rate'))).toEqual([128, 0, 255]);
  });

  it('gives the middle entry to every point when all values are equal or absent', () => {
    expect(Array.from(colorIndices(points([{ elevation: 5 }, { elevation: 5 }]), 'elevation'))).toEqual([128, 128]);
    expect(Array.from(colorIndices(points([{}, {}, {}]), 'power'))).toEqual([128, 128, 128]);
  });
});
