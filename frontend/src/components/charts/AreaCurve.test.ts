import { describe, expect, it } from 'vitest';
import { chartFrame } from '@/lib/chartFrame';
import type { ChartEntry } from '@/lib/chartSeries';
import { areaShape } from './AreaCurve';

// A plot 100 pixels tall from y = 10: a value's y is 110 - value for the ticks 0 to 100.
const box = { left: 0, top: 10, width: 200, height: 100 };
const entries = (values: (number | null)[]): ChartEntry[] => values.map((value, index) => ({ index, value }));

describe('areaShape', () => {
  // The area's box, which the fill's gradient spans: from its highest point down to the base, or
  // up to a base above it when every value is below 0.
  const cases: [string, number[], (number | null)[], number, number][] = [
    ['values above 0: down to 0', [0, 100], [20, 60, 40], 50, 110],
    ['absent values left out', [0, 100], [null, 30, null, 70], 40, 110],
    ['a range above 0: down to its foot', [40, 100], [50, 94], 20, 110],
    ['values below 0: up to its top', [-100, -20], [-30, -80], 10, 85],
  ];
  it.each(cases)('%s', (_, ticks, values, top, bottom) => {
    const frame = chartFrame(box, values.length, ticks);
    const shape = areaShape(frame, entries(values));
    expect([shape.top, shape.bottom]).toEqual([top, bottom]);
    expect(shape.paths.line).not.toBe('');
  });
});
