import { configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TrackPointData } from '@/lib/nativeCommands';
import { useEditingStore } from '@/stores/useEditingStore';
import { mergePreview, trackPoint } from '@/test/records';
import { resources } from '@/translations';
import { MergeComparisonCharts } from './MergeComparisonCharts';

// Each chart renders a whole SVG chart in jsdom, which takes a while on a loaded machine.
vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 10_000 });

const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({ lng: 'en', resources, initAsync: false, interpolation: { escapeValue: false } });

const track = (n: number, over: (i: number) => Partial<TrackPointData>) =>
  Array.from({ length: n }, (_, i) => trackPoint(47 + i * 1e-3, 8, over(i)));

function renderCharts(primary: TrackPointData[], secondary: TrackPointData[]) {
  useEditingStore.setState({
    activeTool: 'merge',
    mergePreview: mergePreview({ primary_points: primary, secondary_points: secondary, merged_points: primary }),
  });
  return render(
    <I18nextProvider i18n={i18n}>
      <MergeComparisonCharts />
    </I18nextProvider>,
  );
}

const cards = (container: HTMLElement) =>
  [...container.querySelectorAll('[data-comparison-channel]')].map((e) => e.getAttribute('data-comparison-channel'));
const card = (key: string) => document.querySelector(`[data-comparison-channel="${key}"]`) as HTMLElement;
// A line without any value is drawn as an empty path.
const curves = (key: string) => [...card(key).querySelectorAll('.recharts-line-curve')].filter((c) => c.getAttribute('d'));

beforeEach(() => {
  useEditingStore.setState(useEditingStore.getInitialState(), true);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(655);
});
afterEach(() => vi.restoreAllMocks());

describe('MergeComparisonCharts', () => {
  it('shows nothing without a preview', () => {
    const { container } = render(
      <I18nextProvider i18n={i18n}>
        <MergeComparisonCharts />
      </I18nextProvider>,
    );
    expect(container).toBeEmptyDOMElement();
  });

  it('shows nothing when neither track has a charted value', () => {
    const { container } = renderCharts(track(3, () => ({ timestamp: '2024-06-01T08:00:00+00:00' })), track(2, () => ({})));
    expect(container).toBeEmptyDOMElement();
  });

  it('charts each channel either track has, in order, with its unit, both tracks in their colours', async () => {
    const { container } = renderCharts(
      track(4, (i) => ({ elevation: 500 + i, speed: 5 })),
      track(3, (i) => ({ elevation: 480 + i, temperature: 18, heart_rate: i === 1 ? 140 : null })),
    );
    // One chart after the other, each in a task of its own.
    expect(cards(container).length).toBeLessThan(4);
    await waitFor(() => expect(cards(container)).toEqual(['elevation', 'heart_rate', 'speed', 'temperature']));
    expect(card('heart_rate')).toHaveTextContent('Heart Rate (bpm)');
    expect(card('speed')).toHaveTextContent('Speed (km/h)');
    expect(card('temperature')).toHaveTextContent('Temperature (°C)');
    expect(curves('elevation').map((c) => [c.getAttribute('stroke'), c.getAttribute('stroke-dasharray')])).toEqual([
      ['#3b82f6', null],
      ['#f97316', '5 5'],
    ]);
    expect(card('elevation')).toHaveTextContent('Primary');
    expect(card('elevation')).toHaveTextContent('Secondary');
    // The secondary has no speed: the speed chart holds the primary's line alone.
    expect(curves('speed').map((c) => c.getAttribute('stroke'))).toEqual(['#3b82f6']);
  });

  it('starts both tracks at 0 km on one distance axis', async () => {
    // 10 points 111 m apart against 5: the shorter line ends at 4/9 of the plot, which spans
    // 600 pixels from x = 45. Speeds of 10 and 5 m/s stand at the top and the middle.
    renderCharts(track(10, () => ({ speed: 10 })), track(5, () => ({ speed: 5 })));
    await screen.findByTestId('comparison-plot-speed');
    const ends = [...curves('speed')].map((c) => {
      const xy = [...(c.getAttribute('d') ?? '').matchAll(/[ML]([\d.]+),([\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
      return [xy[0][0], xy.at(-1)![0], xy[0][1]];
    });
    expect(ends[0]).toEqual([45, 645, 5]);
    expect(ends[1][0]).toBe(45);
    expect(ends[1][1]).toBeCloseTo(45 + (600 * 4) / 9, 0);
    expect(ends[1][2]).toBeCloseTo(5 + 105 / 2, 0);
  });

  it('reads both tracks at the hovered distance from all their points, "-" past the shorter one', async () => {
    // 10 points 111.2 m apart (1.0 km) against 5 (0.44 km); speeds rise by 1 m/s a point.
    renderCharts(track(10, (i) => ({ speed: i })), track(5, (i) => ({ speed: 10 + i })));
    const plot = await screen.findByTestId('comparison-plot-speed');
    const lines = () => [...screen.getByTestId('comparison-tooltip').children].map((e) => e.textContent);
    fireEvent.mouseMove(plot, { clientX: 45 + 0.8 * 600, clientY: 40 });
    expect(lines()).toEqual(['0.80 km', '25.2 km/h', '-']);
    fireEvent.mouseMove(plot, { clientX: 45 + 0.3 * 600, clientY: 40 });
    expect(lines()).toEqual(['0.30 km', '10.8 km/h', '46.8 km/h']);
    // Over the value axis and off the chart the tooltip goes.
    fireEvent.mouseMove(plot, { clientX: 20, clientY: 40 });
    expect(screen.queryByTestId('comparison-tooltip')).toBeNull();
    fireEvent.mouseMove(plot, { clientX: 45, clientY: 40 });
    expect(lines()[0]).toBe('0.00 km');
    fireEvent.mouseLeave(plot);
    expect(screen.queryByTestId('comparison-tooltip')).toBeNull();
  });
});
