import { valueAxis, valueExtremes } from './valueAxis';

describe('value axis', () => {
  // Without a layout every character is 6.6 pixels wide; the unit takes 14 pixels beside the
  // labels and the tick marks 11.
  const needed = (ticks: readonly number[]) => 25 + 6.6 * Math.max(...ticks.map((t) => String(t).length));
  it.each<[string, number, number, string]>([
    ['a climb from 0 to past 1,000 m', 900, 2000, '2000'],
    ['a flat ride below sea level in tenths', -19.2, -17.5, '-17.5'],
    ['from below sea level upwards', -12.5, 1140, '1200'],
    ['small values in tenths', 0.1, 0.4, '0.4'],
  ])('%s', (_name, low, high, label) => {
    const { ticks, domain, width } = valueAxis(low, high);
    expect(ticks!.map(String)).toContain(label);
    expect([...ticks!].sort((a, b) => a - b)).toEqual(ticks);
    // The plot spans its labels, from 0 or below, so every value lies between the first and the last.
    expect(domain).toEqual([ticks![0], ticks!.at(-1)]);
    expect(domain![0]).toBeLessThanOrEqual(Math.min(0, low));
    expect(domain![1]).toBeGreaterThanOrEqual(high);
    expect(width).toBe(Math.max(45, Math.ceil(needed(ticks!))));
  });

  it('leaves the range to the chart without a finite value', () => {
    expect(valueAxis(...valueExtremes([null, NaN], new Float64Array([Infinity])))).toEqual({
      domain: undefined,
      ticks: undefined,
      width: 45,
    });
  });

  it('takes the extremes over every list, past what is not a number', () => {
    expect(valueExtremes([3, null, -2], new Float64Array([NaN, 7.5, -Infinity]))).toEqual([-2, 7.5]);
  });
});
