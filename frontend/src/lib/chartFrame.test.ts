import { describe, expect, it } from 'vitest';
import { chartFrame } from './chartFrame';

describe('chartFrame', () => {
  const box = { left: 45, top: 5, width: 600, height: 165 };

  it('puts the points evenly over the plot and the values upwards over the range', () => {
    const frame = chartFrame(box, 101, [0, 50, 100]);
    expect([frame.x(0), frame.x(50), frame.x(100)]).toEqual([45, 345, 645]);
    expect([frame.y(100), frame.y(50), frame.y(0)]).toEqual([5, 87.5, 170]);
    expect(frame.domain).toEqual([0, 100]);
  });

  it('stands a single point and a range of one value in the middle', () => {
    const frame = chartFrame(box, 1, [7]);
    expect(frame.x(0)).toBe(345);
    expect(frame.y(7)).toBe(87.5);
  });

  it('spans an axis without values from 0 upwards', () => {
    const frame = chartFrame(box, 3, undefined);
    expect(frame.domain).toEqual([0, 4]);
    expect(frame.y(0)).toBe(170);
  });
});
