import { indexDomain } from './chartSeries';

/** Where a chart's plot stands inside its drawing, in pixels from the drawing's top left corner. */
export interface PlotBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * A chart's plot and its two scales: the points evenly over the index axis, the values over the
 * value axis's nice range. `valueTicks` are the value axis's labels, lowest first.
 */
export interface ChartFrame extends PlotBox {
  /** The x of point `index`. */
  x(index: number): number;
  /** The y of a value. */
  y(value: number): number;
  /** The value axis's range, lowest first. */
  domain: readonly [number, number];
  valueTicks: readonly number[];
}

// The labels of a value axis without any value, as a chart of nothing but 0 writes them.
const NO_VALUE_TICKS: readonly number[] = [0, 1, 2, 3, 4];

/**
 * The frame of a chart of `n` points over `box`, its value axis labelled with `valueTicks`
 * (lowest first, the range from the first to the last; undefined without any value).
 */
export function chartFrame(box: PlotBox, n: number, valueTicks: readonly number[] | undefined): ChartFrame {
  const ticks = valueTicks ?? NO_VALUE_TICKS;
  const d0 = ticks[0];
  const d1 = ticks[ticks.length - 1];
  const [i0, i1] = indexDomain(n);
  const { left, top, width, height } = box;
  return {
    ...box,
    x: (index) => left + ((index - i0) / (i1 - i0)) * width,
    // A range of one value puts that value in the middle.
    y: (value) => (d1 > d0 ? top + ((d1 - value) / (d1 - d0)) * height : top + height / 2),
    domain: [d0, d1],
    valueTicks: ticks,
  };
}
