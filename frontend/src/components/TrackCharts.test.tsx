import { act, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import type { ComponentProps } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useEditingStore, type EditingState } from '@/stores/useEditingStore';
import { useViewStore } from '@/stores/useViewStore';
import { manualPace } from '@/test/manualPace';
import { spikeCandidate, summary, viewPoint } from '@/test/records';
import { resources } from '@/translations';
import { TrackCharts } from './TrackCharts';

// Each chart renders a whole SVG chart in jsdom, which takes a while on a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({ lng: 'en', resources, initAsync: false, interpolation: { escapeValue: false } });

// jsdom has no layout: every plot is 655 pixels wide, so the plot area is 600 pixels from x = 45.
const CHART_WIDTH = 655;
const PLOT_LEFT = 45;
const PLOT_WIDTH = 600;

const point = (index: number, fields: Partial<TrackViewPoint> = {}) =>
  viewPoint(index, { lat: 47 + index * 1e-4, lon: 8, distance: index * 10, ...fields });

function track(n: number, fields: (i: number) => Partial<TrackViewPoint>): TrackViewPoint[] {
  return Array.from({ length: n }, (_, i) => point(i, fields(i)));
}

const allFlags = {
  has_heart_rate: true,
  has_power: true,
  has_cadence: true,
  has_speed: true,
  has_temperature: true,
};

function chartsOf(data: TrackViewPoint[], flags: Partial<typeof allFlags>, turns: Pick<ComponentProps<typeof TrackCharts>, 'pace' | 'onDrawn'> = {}) {
  return (
    <I18nextProvider i18n={i18n}>
      <div data-tour="charts-area">
        <TrackCharts data={data} summary={summary('track_1', { point_count: data.length, ...flags })} {...turns} />
      </div>
    </I18nextProvider>
  );
}

function renderCharts(data: TrackViewPoint[], flags: Partial<typeof allFlags>) {
  return render(chartsOf(data, flags));
}

const plot = (key: string) => screen.getByTestId(`chart-plot-${key}`);
const stats = (key: string) => screen.getByTestId(`chart-stats-${key}`).textContent;
const channels = (container: HTMLElement) =>
  [...container.querySelectorAll('[data-chart-channel]')].map((e) => e.getAttribute('data-chart-channel'));

/** The pointer at the position of point `index` of `n` over a chart's plot. */
function pointerAt(index: number, n: number) {
  return { clientX: PLOT_LEFT + (index / (n - 1)) * PLOT_WIDTH, clientY: 60 };
}

beforeEach(() => {
  useViewStore.setState(useViewStore.getInitialState(), true);
  useEditingStore.setState(useEditingStore.getInitialState(), true);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(CHART_WIDTH);
});
afterEach(() => vi.restoreAllMocks());

describe('TrackCharts: which charts', () => {
  it('shows nothing without points', () => {
    const { container } = renderCharts([], allFlags);
    expect(container.querySelector('[data-chart-channel]')).toBeNull();
  });

  it('shows elevation when a point has one, then the channels the summary reports, in order', () => {
    const data = track(3, (i) => ({ elevation: i === 1 ? 5 : null }));
    const { container } = renderCharts(data, { has_speed: true, has_heart_rate: true, has_temperature: true });
    expect(channels(container)).toEqual(['elevation', 'heartRate', 'speed', 'temperature']);
    expect(screen.getByText('Heart Rate')).toBeInTheDocument();
  });

  it('draws a track of one point with its figures', () => {
    const { container } = renderCharts([point(0, { elevation: 12.5, speed: 2 })], { has_speed: true });
    expect(channels(container)).toEqual(['elevation', 'speed']);
    expect(stats('elevation')).toBe('Avg: 13 m | Max: 13 m');
    expect(stats('speed')).toBe('Avg: 7.2 km/h | Max: 7.2 km/h');
    fireEvent.mouseMove(plot('speed'), { clientX: PLOT_LEFT + 10, clientY: 60 });
    expect(useViewStore.getState()).toMatchObject({ hoverPointIndex: 0, hoverSource: 'chart' });
  });

  it('leaves the elevation chart out when no point has an elevation', () => {
    const { container } = renderCharts(track(3, () => ({ power: 200 })), { has_power: true });
    expect(channels(container)).toEqual(['power']);
  });
});

describe('TrackCharts: headers', () => {
  it('reads averages and maxima from every point, speed in km/h, "--" without values', () => {
    const data = track(4, (i) => ({
      elevation: [-0.5, -0.5, -0.5, -0.5][i],
      heart_rate: [140, 143, null, 141.5][i],
      speed: 5,
      power: null,
    }));
    renderCharts(data, { has_heart_rate: true, has_speed: true, has_power: true });
    expect(stats('heartRate')).toBe('Avg: 142 bpm | Max: 143 bpm');
    expect(stats('speed')).toBe('Avg: 18.0 km/h | Max: 18.0 km/h');
    expect(stats('elevation')).toBe('Avg: 0 m | Max: 0 m');
    expect(stats('power')).toBe('Avg: -- W | Max: -- W');
  });

  it('takes the figures of a long track from all its points, not from the drawn ones', () => {
    const n = 200_000;
    // Values that the thinned series would average differently: one low point among many highs.
    const data = track(n, (i) => ({ heart_rate: i % 1000 === 0 ? 60 : 150 + (i % 7) }));
    const { container } = renderCharts(data, { has_heart_rate: true });
    let sum = 0;
    let max = 0;
    for (const p of data) {
      sum += p.heart_rate!;
      max = Math.max(max, p.heart_rate!);
    }
    expect(stats('heartRate')).toBe(`Avg: ${Math.round(sum / n)} bpm | Max: ${max} bpm`);
    // The curve has no more pieces than two per pixel column.
    const path = container.querySelector('.recharts-area-curve')?.getAttribute('d') ?? '';
    const pieces = (path.match(/C/g) ?? []).length;
    expect(pieces).toBeGreaterThan(PLOT_WIDTH / 2);
    expect(pieces).toBeLessThanOrEqual(2 * PLOT_WIDTH);
  });
});

describe('TrackCharts: hover and clicks', () => {
  const n = 101;
  const data = () => track(n, (i) => ({ elevation: 100 + i, heart_rate: i < 50 ? null : 120 }));

  it('hands every move to the view store, so that the map shows the last one however fast they come', () => {
    const { container } = renderCharts(data(), { has_heart_rate: true });
    fireEvent.mouseMove(plot('elevation'), pointerAt(30, n));
    expect(useViewStore.getState()).toMatchObject({ hoverPointIndex: 30, hoverDistance: 300, hoverSource: 'chart' });

    // Moves a few milliseconds apart: the store and the cursors end where the pointer did.
    const bursts: [string, (() => void)[], number | null, number][] = [
      ['a move then a leave', [() => fireEvent.mouseMove(plot('heartRate'), pointerAt(40, n)), () => fireEvent.mouseLeave(plot('heartRate'))], null, 0],
      ['two moves', [() => fireEvent.mouseMove(plot('heartRate'), pointerAt(60, n)), () => fireEvent.mouseMove(plot('heartRate'), pointerAt(70, n))], 70, 2],
      ['a move, then over the axes', [() => fireEvent.mouseMove(plot('elevation'), pointerAt(80, n)), () => fireEvent.mouseMove(plot('elevation'), { clientX: 20, clientY: 60 })], 80, 0],
    ];
    for (const [name, events, hovered, cursors] of bursts) {
      events.forEach((e) => e());
      expect({ name, hovered: useViewStore.getState().hoverPointIndex, cursors: container.querySelectorAll('.chart-hover-cursor').length })
        .toEqual({ name, hovered, cursors });
    }
  });

  it('moves every chart\'s cursor and tooltip to the point under the pointer, read from all points', () => {
    // Far more points than pixel columns: the tooltip still names the exact point and its value.
    const long = 50_001;
    const data = track(long, (i) => ({ elevation: i, heart_rate: i % 2 === 0 ? 100 + (i % 7) : null }));
    const { container } = renderCharts(data, { has_heart_rate: true });
    const i = 30_000;
    fireEvent.mouseMove(plot('heartRate'), pointerAt(i, long));
    const hovered = Math.round(((Math.round(pointerAt(i, long).clientX) - PLOT_LEFT) / PLOT_WIDTH) * (long - 1));
    expect(useViewStore.getState().hoverPointIndex).toBe(hovered);
    expect(container.querySelectorAll('.chart-hover-cursor')).toHaveLength(2);
    const tips = screen.getAllByTestId('chart-tooltip').map((t) => [...t.children].map((c) => c.textContent));
    const km = (Math.round((hovered * 10) / 100) / 10).toFixed(1);
    const expected = [[`${km} km`, `${hovered} m`]];
    if (hovered % 2 === 0) expected.push([`${km} km`, `${100 + (hovered % 7)} bpm`]);
    expect(tips).toEqual(expected);

    fireEvent.mouseLeave(plot('heartRate'));
    expect(container.querySelectorAll('.chart-hover-cursor')).toHaveLength(0);
    expect(screen.queryByTestId('chart-tooltip')).toBeNull();
  });

  it('hides the cursors over the axes and leaves the hover as it was', () => {
    const { container } = renderCharts(data(), {});
    fireEvent.mouseMove(plot('elevation'), { clientX: 20, clientY: 60 });
    fireEvent.mouseMove(plot('elevation'), { clientX: 300, clientY: 190 });
    expect(useViewStore.getState().hoverSource).toBeNull();

    fireEvent.mouseMove(plot('elevation'), pointerAt(50, n));
    expect(container.querySelectorAll('.chart-hover-cursor')).toHaveLength(1);
    fireEvent.mouseMove(plot('elevation'), { clientX: 20, clientY: 60 });
    expect(container.querySelectorAll('.chart-hover-cursor')).toHaveLength(0);
    expect(useViewStore.getState().hoverPointIndex).toBe(50);
  });

  it('picks the clicked point for the active tool from any chart, and nothing without a tool', () => {
    renderCharts(data(), { has_heart_rate: true });
    fireEvent.click(plot('heartRate'), pointerAt(60, n));
    expect(useEditingStore.getState().selectionStart).toBeNull();

    act(() => useEditingStore.getState().setActiveTool('crop'));
    fireEvent.click(plot('heartRate'), pointerAt(60, n));
    fireEvent.click(plot('elevation'), pointerAt(20, n));
    expect(useEditingStore.getState()).toMatchObject({ selectionStart: 20, selectionEnd: 60, isPreviewActive: true });
  });

  it('marks a point hovered on the map in every chart, its dot only where it has a value', () => {
    const { container } = renderCharts(data(), { has_heart_rate: true });
    const marks = () => ({
      lines: container.querySelectorAll('.chart-map-hover-line').length,
      dots: container.querySelectorAll('.chart-map-hover-dot').length,
    });
    act(() => useViewStore.getState().setHoverPoint(20, 200, 'map'));
    expect(marks()).toEqual({ lines: 2, dots: 1 });
    act(() => useViewStore.getState().setHoverPoint(80, 800, 'map'));
    expect(marks()).toEqual({ lines: 2, dots: 2 });
    act(() => useViewStore.getState().setHoverPoint(80, 800, 'chart'));
    expect(marks()).toEqual({ lines: 0, dots: 0 });
    act(() => useViewStore.getState().setHoverPoint(n, 0, 'map'));
    expect(marks()).toEqual({ lines: 0, dots: 0 });
  });
});

const spike = (pointIndex: number) => spikeCandidate(pointIndex, { implied_speed: 90, severity: 1 });

describe('TrackCharts: edit and spike highlights', () => {
  const n = 101;
  const data = () => track(n, (i) => ({ elevation: 100 + i, heart_rate: i < 50 ? null : 120 }));

  function marks(container: HTMLElement) {
    const count = (css: string) => container.querySelectorAll(css).length;
    return {
      bands: count('.recharts-reference-area'),
      lines: count('.recharts-reference-line'),
      dots: count('.recharts-reference-dot'),
    };
  }

  type Marks = ReturnType<typeof marks>;
  const cases: [string, (s: EditingState) => void, Marks][] = [
    ['no tool', () => {}, { bands: 0, lines: 0, dots: 0 }],
    ['trim start before the preview', (s) => { s.setActiveTool('trim-start'); s.setSelectionStart(30); }, { bands: 0, lines: 0, dots: 0 }],
    ['trim start', (s) => { s.setActiveTool('trim-start'); s.setSelectionStart(30); s.setPreviewActive(true); }, { bands: 2, lines: 0, dots: 0 }],
    ['trim end', (s) => { s.setActiveTool('trim-end'); s.setSelectionStart(30); s.setPreviewActive(true); }, { bands: 2, lines: 0, dots: 0 }],
    ['crop range', (s) => { s.setActiveTool('crop'); s.setSelectionStart(10); s.setSelectionEnd(60); s.setPreviewActive(true); }, { bands: 2, lines: 0, dots: 0 }],
    ['split', (s) => { s.setActiveTool('split'); s.setSelectionStart(30); s.setPreviewActive(true); }, { bands: 0, lines: 2, dots: 0 }],
    // Point 10 has no heart rate: its dot shows in the elevation chart only; 200 is past the end.
    ['marked points', (s) => { s.setActiveTool('remove-points'); s.toggleMarkedPoint(10); s.toggleMarkedPoint(70); s.toggleMarkedPoint(200); }, { bands: 0, lines: 0, dots: 3 }],
    ['spike candidates', (s) => {
      s.setActiveTool('spike-detection');
      s.setSpikeCandidates([10, 70, 300].map(spike));
      s.toggleSpikeExcluded(70);
    }, { bands: 0, lines: 0, dots: 3 }],
  ];
  it.each(cases)('%s', (_name, setUp, expected) => {
    const { container } = renderCharts(data(), { has_heart_rate: true });
    act(() => setUp(useEditingStore.getState()));
    expect(marks(container)).toEqual(expected);
  });

  it('greys an excluded spike candidate', () => {
    const { container } = renderCharts(data(), {});
    act(() => {
      const s = useEditingStore.getState();
      s.setActiveTool('spike-detection');
      s.setSpikeCandidates([spike(10)]);
    });
    const fill = () => container.querySelector('.recharts-reference-dot circle')?.getAttribute('fill');
    expect(fill()).toBe('#ef4444');
    act(() => useEditingStore.getState().toggleSpikeExcluded(10));
    expect(fill()).toBe('#6b7280');
  });
});

describe('TrackCharts: following the map channel', () => {
  it('scrolls the charts area to the chosen channel, not when first shown nor without its chart', () => {
    const scrollTo = vi.fn();
    Object.defineProperty(HTMLElement.prototype, 'scrollTo', { configurable: true, value: scrollTo });
    const { container } = renderCharts(track(3, () => ({ elevation: 1, temperature: 20 })), { has_temperature: true });
    const area = container.querySelector<HTMLElement>('[data-tour="charts-area"]')!;
    const card = container.querySelector<HTMLElement>('[data-chart-channel="temperature"]')!;
    vi.spyOn(area, 'getBoundingClientRect').mockReturnValue({ top: 300 } as DOMRect);
    vi.spyOn(card, 'getBoundingClientRect').mockReturnValue({ top: 820 } as DOMRect);
    area.scrollTop = 40;
    expect(scrollTo).not.toHaveBeenCalled();

    act(() => useViewStore.getState().setActiveGradientChannel('temperature'));
    expect(scrollTo).toHaveBeenCalledTimes(1);
    expect(scrollTo).toHaveBeenLastCalledWith({ top: 40 + 820 - 300, behavior: 'smooth' });

    act(() => useViewStore.getState().setActiveGradientChannel('power'));
    expect(scrollTo).toHaveBeenCalledTimes(1);
  });
});

describe('TrackCharts: drawn in turns', () => {
  const drawnCharts = (container: HTMLElement) =>
    [...container.querySelectorAll('[data-chart-channel]')].filter((card) => card.querySelector('.recharts-surface') !== null).length;

  // Long enough that no one turn draws every chart.
  const LONG_TRACK = 100_000;

  it('stands every chart\'s card in its place until its turn, draws them in order, and tells once all have drawn', async () => {
    const { pace, queue, step } = manualPace();
    // The curves shown when the charts tell they have drawn: every one, each painted.
    const curvesShown = () =>
      [...container.querySelectorAll('[data-chart-channel] canvas')].filter((c) => (c as HTMLElement).style.visibility !== 'hidden').length;
    const onDrawn = vi.fn(() => curvesShown());
    const painted = vi.spyOn(window, 'requestAnimationFrame');
    const data = track(LONG_TRACK, (i) => ({ elevation: i, heart_rate: 120, power: 200, cadence: 80, speed: 5, temperature: 20 }));
    const { container } = render(chartsOf(data, allFlags, { pace, onDrawn }));
    const order = ['elevation', 'heartRate', 'power', 'cadence', 'speed', 'temperature'];
    // The cards stand with their titles from the first frame, so nothing moves as the drawings come.
    expect(channels(container)).toEqual(order);
    expect(screen.getByText('Heart Rate')).toBeInTheDocument();
    expect(drawnCharts(container)).toBe(0);

    const seen: string[][] = [];
    while (queue.length > 0) {
      expect(onDrawn).not.toHaveBeenCalled();
      step();
      seen.push(order.filter((key) => container.querySelector(`[data-chart-channel="${key}"] .recharts-surface`) !== null));
      expect(channels(container)).toEqual(order);
    }
    expect(seen.at(-1)).toEqual(order);
    // Each turn adds the next charts in order; none is drawn twice nor left out.
    for (let k = 1; k < seen.length; k++) expect(seen[k].slice(0, seen[k - 1].length)).toEqual(seen[k - 1]);
    expect(seen.length).toBeGreaterThan(1);
    expect(stats('heartRate')).toBe('Avg: 120 bpm | Max: 120 bpm');
    // They tell once the curves' bitmaps, each in a task of its own, have followed, and the paint
    // after is marked.
    expect(curvesShown()).toBeLessThan(order.length);
    await vi.waitFor(() => expect(onDrawn).toHaveBeenCalledTimes(1));
    expect(onDrawn).toHaveBeenCalledWith(data);
    expect(onDrawn.mock.results[0].value).toBe(order.length);
    await vi.waitFor(() => expect(painted).toHaveBeenCalled());
  });

  it.each([
    { points: 3, turns: 1 },
    { points: 10_000, turns: 1 },
    { points: LONG_TRACK, turns: 2 },
  ])('draws the six charts of a track of $points points in $turns turn(s)', async ({ points, turns }) => {
    const { pace, queue, step } = manualPace();
    const onDrawn = vi.fn();
    const data = track(points, (i) => ({ elevation: i % 50, heart_rate: 120, power: 200, cadence: 80, speed: 5, temperature: 20 }));
    const { container } = render(chartsOf(data, allFlags, { pace, onDrawn }));
    let taken = 0;
    while (queue.length > 0) {
      step();
      taken += 1;
    }
    expect(taken).toBe(turns);
    expect(drawnCharts(container)).toBe(6);
    await vi.waitFor(() => expect(onDrawn).toHaveBeenCalledTimes(1));
  });

  it('tells it has drawn once a worker has painted every curve, where the page hands the canvases over', async () => {
    const posted: { kind: string; seq?: number }[] = [];
    const workers: { onmessage: ((e: { data: { seq: number } }) => void) | null }[] = [];
    vi.stubGlobal('OffscreenCanvas', class {});
    vi.stubGlobal(
      'Worker',
      class {
        onmessage = null;
        constructor() {
          workers.push(this);
        }
        postMessage(message: { kind: string; seq?: number }) {
          posted.push(message);
        }
        terminate() {}
      },
    );
    HTMLCanvasElement.prototype.transferControlToOffscreen = () => ({}) as OffscreenCanvas;
    try {
      const onDrawn = vi.fn();
      const data = track(3, (i) => ({ elevation: i, heart_rate: 120 + i }));
      const { container } = render(chartsOf(data, { has_heart_rate: true }, { onDrawn }));
      const canvases = [...container.querySelectorAll('[data-chart-channel] canvas')] as HTMLElement[];
      expect(canvases).toHaveLength(2);
      expect(posted.map((m) => m.kind)).toEqual(['adopt', 'paint', 'adopt', 'paint']);
      await act(() => new Promise((r) => setTimeout(r, 10)));
      expect(onDrawn).not.toHaveBeenCalled();
      expect(canvases.map((c) => c.style.visibility)).toEqual(['hidden', 'hidden']);

      await act(async () => workers[0].onmessage!({ data: { seq: posted.at(-1)!.seq! } }));
      await vi.waitFor(() => expect(onDrawn).toHaveBeenCalledWith(data));
      expect(canvases.map((c) => c.style.visibility)).toEqual(['', '']);
    } finally {
      delete (HTMLCanvasElement.prototype as Partial<HTMLCanvasElement>).transferControlToOffscreen;
      vi.unstubAllGlobals();
    }
  });

  it('keeps what a chart drew until its turn brings the new points, and starts the turns again for newer ones', () => {
    const { pace, step, queue } = manualPace();
    const flat = (value: number) => track(3, () => ({ elevation: 1, heart_rate: value }));
    const { rerender } = render(chartsOf(flat(100), { has_heart_rate: true }, { pace }));
    while (queue.length > 0) step();
    expect(stats('heartRate')).toBe('Avg: 100 bpm | Max: 100 bpm');

    rerender(chartsOf(flat(110), { has_heart_rate: true }, { pace }));
    rerender(chartsOf(flat(120), { has_heart_rate: true }, { pace }));
    expect(stats('heartRate')).toBe('Avg: 100 bpm | Max: 100 bpm');
    while (queue.length > 0) step();
    expect(stats('heartRate')).toBe('Avg: 120 bpm | Max: 120 bpm');
  });
});
