import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { channelColorTable } from '@/lib/map/lineColors';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { resources } from '@/translations';
import { useEditingStore } from '@/stores/useEditingStore';
import { useViewStore } from '@/stores/useViewStore';
import { mapKey, TrackMap } from './TrackMap';

const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({ lng: 'en', resources, interpolation: { escapeValue: false }, initAsync: false });

// jsdom has neither layout nor a 2D canvas: the map gets a size, and every canvas a context that
// records the colours it strokes with, plain or as a gradient's stops.
const strokeColors: string[] = [];
function recordingContext(): unknown {
  const gradient = { addColorStop: (_at: number, color: string) => strokeColors.push(color) };
  const ctx: Record<string, unknown> = {};
  return new Proxy(ctx, {
    get: (target, key) =>
      key in target ? target[key as string] : key === 'createLinearGradient' ? () => gradient : () => {},
    set: (target, key, value) => {
      if (key === 'strokeStyle' && typeof value === 'string') strokeColors.push(value);
      target[key as string] = value;
      return true;
    },
  });
}

beforeAll(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(recordingContext as never);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
});
afterAll(() => vi.restoreAllMocks());

beforeEach(() => {
  strokeColors.length = 0;
  useViewStore.setState({ activeGradientChannel: 'elevation', hoverPointIndex: null, hoverDistance: null, hoverSource: null });
  useEditingStore.getState().setActiveTool(null);
});

function track(n: number, over: (i: number) => Partial<TrackViewPoint> = () => ({})): TrackViewPoint[] {
  return Array.from({ length: n }, (_, i) => ({
    index: i,
    lat: 46.5 + i * 0.001,
    lon: 6.6 + (i % 2) * 0.001,
    distance: i * 130,
    elevation: 400 + i,
    heart_rate: null,
    power: null,
    cadence: null,
    speed: null,
    temperature: null,
    ...over(i),
  }));
}

function renderMap(points: TrackViewPoint[]) {
  return render(
    <I18nextProvider i18n={i18n}>
      <TrackMap points={points} />
    </I18nextProvider>,
  );
}

describe('TrackMap', { timeout: 20_000 }, () => {
  it('offers the channels the track has, and recolours the line with the chosen one', () => {
    renderMap(track(20, (i) => ({ heart_rate: 100 + i })));
    const buttons = screen.getAllByRole('button', { pressed: false }).concat(screen.getAllByRole('button', { pressed: true }));
    expect(buttons.map((b) => b.textContent).sort()).toEqual(['Elev', 'HR']);
    expect(screen.getByRole('button', { name: 'Elev' })).toHaveAttribute('aria-pressed', 'true');
    expect(strokeColors).toContain(channelColorTable('elevation').css[255]);

    strokeColors.length = 0;
    fireEvent.click(screen.getByRole('button', { name: 'HR' }));
    expect(useViewStore.getState().activeGradientChannel).toBe('heart_rate');
    expect(screen.getByRole('button', { name: 'HR' })).toHaveAttribute('aria-pressed', 'true');
    const heartRate = channelColorTable('heart_rate').css;
    expect(strokeColors).toContain(heartRate[255]);
    expect(strokeColors.every((c) => heartRate.includes(c))).toBe(true);
  });

  it('draws the line of points about to be replaced no more, and the new points once they are in', () => {
    const map = (points: TrackViewPoint[], held: boolean) => (
      <I18nextProvider i18n={i18n}>
        <TrackMap points={points} held={held} />
      </I18nextProvider>
    );
    const old = track(20, (i) => ({ heart_rate: 100 + i }));
    const { rerender } = render(map(old, false));
    expect(strokeColors).toContain(channelColorTable('elevation').css[255]);

    rerender(map(old, true));
    strokeColors.length = 0;
    // Another channel, or the map moved (the figures above it shrink): nothing is drawn.
    act(() => useViewStore.getState().setActiveGradientChannel('heart_rate'));
    act(() => void window.dispatchEvent(new Event('resize')));
    expect(strokeColors).toEqual([]);

    rerender(map(track(15, (i) => ({ heart_rate: 100 + i })), false));
    const heartRate = channelColorTable('heart_rate').css;
    expect(strokeColors).toContain(heartRate[255]);
    expect(strokeColors.every((c) => heartRate.includes(c))).toBe(true);
  });

  it('shows no channel bar for a track with one channel, and marks no button for a channel it lacks', () => {
    useViewStore.setState({ activeGradientChannel: 'power' });
    const { unmount } = renderMap(track(5));
    expect(screen.queryByTestId('gradient-channel-bar')).toBeNull();
    unmount();
    renderMap(track(5, () => ({ speed: 3 })));
    expect(screen.queryByRole('button', { pressed: true })).toBeNull();
    // All values absent: the whole line in the palette's middle colour.
    expect(new Set(strokeColors.filter((c) => c.startsWith('#')))).toEqual(new Set([channelColorTable('power').css[128]]));
  });

  it('shows the hovered point from any source with its figures, and removes it when out of the track', () => {
    renderMap(track(10, () => ({ heart_rate: 0 })));
    act(() => useViewStore.getState().setHoverPoint(3, 390, 'chart'));
    const tooltip = document.querySelector('.track-hover-tooltip')!;
    expect(tooltip).toHaveTextContent('0.39 km');
    expect(tooltip.innerHTML).toBe('<div>0.39 km<br>Elev: 403 m<br>HR: 0 bpm</div>');
    act(() => useViewStore.getState().setHoverPoint(10, 0, 'chart'));
    expect(document.querySelector('.track-hover-tooltip')).toBeNull();
  });

  it('disables the reset button without points and keys the map on the first position', () => {
    renderMap([]);
    expect(screen.getByRole('button', { name: 'Reset view' })).toHaveAttribute('aria-disabled', 'true');
    expect(mapKey([])).toBe('map-empty');
    expect(mapKey(track(1))).toBe('map-46.5000-6.6000');
  });

  it('draws crop handles once the range is complete, and the merge legend switches lines', async () => {
    const user = userEvent.setup();
    renderMap(track(10));
    const editing = useEditingStore.getState();
    act(() => {
      editing.setActiveTool('crop');
      editing.setSelectionStart(2);
    });
    expect(document.querySelector('.crop-handle')).toBeNull();
    act(() => {
      editing.setSelectionEnd(6);
      editing.setPreviewActive(true);
    });
    expect(document.querySelectorAll('.crop-handle-start, .crop-handle-end')).toHaveLength(2);

    const latLon = (lat: number, lon: number) => ({ ...track(1)[0], lat, lon, timestamp: null, heart_rate: null });
    act(() => {
      editing.setActiveTool('merge');
      editing.setMergePreview({
        primary_points: [latLon(46.5, 6.6), latLon(46.6, 6.7)],
        secondary_points: [latLon(46.5, 6.6), latLon(46.4, 6.5)],
        merged_points: [latLon(46.5, 6.6), latLon(46.6, 6.7)],
        merge_type: 'Overlay',
        overlap_ratio: 1,
        primary_channels: [],
        secondary_channels: [],
        merged_channels: [],
      });
    });
    expect(document.querySelector('.crop-handle')).toBeNull();
    const legend = screen.getByTestId('merge-overlay-legend');
    expect(legend).toHaveTextContent('PrimarySecondaryMerged');
    await user.click(screen.getByText('Secondary'));
    expect(useEditingStore.getState().mergeShowSecondary).toBe(false);
    await user.click(screen.getByRole('checkbox', { name: 'Secondary' }));
    expect(useEditingStore.getState().mergeShowSecondary).toBe(true);
  });
});
