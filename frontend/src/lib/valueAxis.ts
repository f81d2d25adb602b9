import { getNiceTickValues } from 'recharts';

/** The size of the charts' axis labels, in pixels. */
export const AXIS_LABEL_SIZE = 11;

// Numbers are written in digits, a point, a minus sign and, when very large or small, an
// exponent: their widths, measured once, add up to any label's width without asking the layout
// for each label.
const NUMBER_CHARS = '0123456789.-e+';
let charWidths: Map<string, number> | null = null;

function measureChars(chars: string, fontSize: number): Map<string, number> {
  const span = document.createElement('span');
  span.setAttribute('aria-hidden', 'true');
  span.style.cssText = `position:absolute;top:-20000px;left:0;white-space:pre;font-size:${fontSize}px`;
  document.body.appendChild(span);
  const widths = new Map<string, number>();
  for (const c of chars) {
    span.textContent = c.repeat(10);
    const width = span.getBoundingClientRect().width / 10;
    widths.set(c, width > 0 ? width : fontSize * 0.6);
  }
  span.remove();
  return widths;
}

/** The width in pixels of a number label written at the axis label size. */
export function numberLabelWidth(text: string): number {
  charWidths ??= measureChars(NUMBER_CHARS, AXIS_LABEL_SIZE);
  let width = 0;
  for (const c of text) width += charWidths.get(c) ?? AXIS_LABEL_SIZE * 0.6;
  return width;
}

/** A value axis as both kinds of chart draw it: its range, its labels and its width. */
export interface ValueAxis {
  /** The range the plot spans, from the first tick to the last; undefined without values. */
  domain: [number, number] | undefined;
  /** The values labelled, each written as `String` writes it; undefined without values. */
  ticks: number[] | undefined;
  /** Pixels from the chart's left edge to the plot. */
  width: number;
}

const TICK_COUNT = 5;
// The narrowest axis, which a chart keeps whatever its labels.
const MIN_WIDTH = 45;
// The unit is written upwards in a band along the axis's left side, and the tick labels end at
// the tick marks (6 pixels, then 2 before the label, and a gap).
export const UNIT_BAND = 14;
const TICK_ROOM = 11;

/**
 * The value axis for values from `low` to `high` (null without any): from 0, or from the lowest
 * value where it lies below 0, to the highest, widened to round steps, and as wide as the widest
 * of the labels it writes and the unit beside them need. The chart is given these very ticks, so
 * that the labels measured are the labels drawn.
 */
export function valueAxis(low: number | null, high: number | null): ValueAxis {
  if (low === null || high === null || !Number.isFinite(low) || !Number.isFinite(high)) {
    return { domain: undefined, ticks: undefined, width: MIN_WIDTH };
  }
  const ticks = getNiceTickValues([Math.min(0, low), high], TICK_COUNT, true);
  const widest = Math.max(0, ...ticks.map((tick) => numberLabelWidth(String(tick))));
  return {
    domain: [ticks[0], ticks[ticks.length - 1]],
    ticks,
    width: Math.max(MIN_WIDTH, Math.ceil(UNIT_BAND + widest + TICK_ROOM)),
  };
}

/** The unit written upwards along a value axis, in the band the axis keeps for it. */
export function valueAxisUnitLabel(unit: string, style: React.CSSProperties) {
  return {
    value: unit,
    angle: -90,
    position: 'insideLeft' as const,
    offset: UNIT_BAND / 2,
    style: { ...style, textAnchor: 'middle' as const },
  };
}

/** The lowest and the highest finite value of those given; nulls without one. */
export function valueExtremes(...lists: ArrayLike<number | null>[]): [number | null, number | null] {
  let low = Infinity;
  let high = -Infinity;
  for (const list of lists) {
    // Read by index: a long track's column passes here for every chart, and an iterator costs
    // many times the comparisons.
    for (let i = 0; i < list.length; i++) {
      const v = list[i];
      if (v === null || !Number.isFinite(v)) continue;
      if (v < low) low = v;
      if (v > high) high = v;
    }
  }
  return low <= high ? [low, high] : [null, null];
}
