import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { SidebarProvider } from '@/components/ui/sidebar';
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge } from '@/test/fakeBridge';
import { i18n, i18nReady } from '@/i18n';
import { summary } from '@/test/records';
import { applyBarFor, MainContent, preloadTrackViews } from './MainContent';

// A loaded machine can take seconds for the first render of the kit.
configure({ asyncUtilTimeout: 5000 });

const point = { lat: 45, lon: 7, elevation: 100, heart_rate: null, cadence: null, power: null, speed: null, temperature: null, timestamp: null };

function renderMain(isDragging = false) {
  return render(
    <I18nextProvider i18n={i18n}>
      <SidebarProvider>
        <MainContent isDragging={isDragging} onImportClick={() => {}} />
      </SidebarProvider>
    </I18nextProvider>,
  );
}

// The views' code arrives on demand; a loaded machine takes longer to prepare it than a test waits.
beforeAll(preloadTrackViews, 60_000);

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState({ files: [], selectedFileId: null });
  useEditingStore.getState().setActiveTool(null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('MainContent', { timeout: 20_000 }, () => {
  it('shows the drop box without tracks, and the prompt when none is selected', () => {
    installFakeBridge();
    renderMain(true);
    expect(screen.getByText('Drop GPX or FIT files here')).toBeInTheDocument();
    expect(screen.getByTestId('empty-state')).toHaveAttribute('data-dragging', 'true');

    act(() => {
      useFileStore.getState().addFile(summary('track_1', { name: 'Ride' }));
      useFileStore.getState().addFile(summary('track_2', { name: 'Walk' }));
      useFileStore.getState().removeFile('track_2');
    });
    expect(screen.getByText('Select a file from the sidebar')).toBeInTheDocument();
    expect(screen.queryByTestId('empty-state')).toBeNull();
  });

  it.each([[''], ['   ']])('titles a track whose name holds nothing to read (%j) Untitled Activity', (name) => {
    installFakeBridge().on('get_track_data', () => new Promise(() => {}));
    act(() => useFileStore.getState().addFile(summary('track_1', { name })));
    renderMain();
    expect(screen.getByTestId('track-title')).toHaveTextContent('Untitled Activity');
  });

  it('builds a track hidden under the loading frame, its charts a few a task, and shows it whole once they have drawn', async () => {
    const bridge = installFakeBridge();
    let release: (v: unknown) => void = () => {};
    bridge.on('get_track_data', () => new Promise((r) => (release = r)));
    const flags = { has_heart_rate: true, has_power: true, has_cadence: true, has_speed: true, has_temperature: true };
    act(() => useFileStore.getState().addFile(summary('track_1', flags)));
    renderMain();
    await screen.findByTestId('track-loading');
    const full = { ...point, heart_rate: 120, cadence: 80, power: 200, speed: 5, temperature: 20 };
    const body = () => document.querySelector('[data-testid="top-area"]')!.parentElement!;
    const drawnCharts = () => document.querySelectorAll('[data-chart-channel] [data-testid^="chart-plot-"]').length;

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      // Long enough that no one task draws every chart.
      await act(async () => release(Array.from({ length: 100_000 }, (_, i) => ({ ...full, lat: 45 + i * 1e-8, elevation: 100 + (i % 13) }))));
      expect(body()).toHaveClass('invisible');
      expect(screen.getByTestId('track-loading')).toBeVisible();
      expect(document.querySelectorAll('[data-chart-channel]')).toHaveLength(6);
      expect(drawnCharts()).toBe(0);
      const seen: number[] = [];
      while (drawnCharts() < 6 && seen.length < 6) {
        await act(async () => vi.advanceTimersToNextTimer());
        seen.push(drawnCharts());
      }
      // More than one task, each bringing charts, and the track shown only with the last of them.
      expect(seen.length).toBeGreaterThan(1);
      expect(seen.at(-1)).toBe(6);
      expect(body()).not.toHaveClass('invisible');
      expect(screen.queryByTestId('track-loading')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows the selected track under its name once its points are in', async () => {
    const bridge = installFakeBridge();
    let release: (v: unknown) => void = () => {};
    bridge.on('get_track_data', () => new Promise((r) => (release = r)));
    act(() => useFileStore.getState().addFile(summary('track_1', { name: null })));
    renderMain();
    expect(screen.getByTestId('track-title')).toHaveTextContent('Untitled Activity');
    expect(screen.getByTestId('track-loading')).toBeInTheDocument();

    await act(async () => release([point, { ...point, lat: 45.001, elevation: 112 }]));
    expect(screen.queryByTestId('track-loading')).toBeNull();
    expect(await screen.findByTestId('track-map')).toBe(document.querySelector('[data-tour="map-area"] [data-testid="track-map"]'));
    expect(document.querySelector('[data-tour="charts-area"]')).not.toBeNull();
    expect(document.querySelector('[data-tour="stats-bar"] [data-testid="stat-elevation-value"]')).toHaveTextContent('12 m');
  });

  it('draws newer points of the shown track in place under the loading frame, the focus kept, and builds another track anew', async () => {
    const bridge = installFakeBridge();
    const replies: ((v: unknown) => void)[] = [];
    bridge.on('get_track_data', () => new Promise((r) => replies.push(r)));
    act(() => {
      useFileStore.getState().addFile(summary('track_1'));
      useFileStore.getState().addFile(summary('track_2'));
      useFileStore.getState().selectFile('track_1');
    });
    renderMain();
    const gain = () => document.querySelector('[data-testid="stat-elevation-value"]');
    const body = () => document.querySelector('[data-testid="top-area"]')?.parentElement ?? null;
    const top = () => screen.getByTestId('top-area');
    const unseen = () => body()!.classList.contains('invisible') || top().classList.contains('opacity-0');
    await act(async () => replies.at(-1)!([point, { ...point, lat: 45.001, elevation: 112 }]));
    await waitFor(() => expect(unseen()).toBe(false));
    const map = screen.getByTestId('track-map');
    const control = within(screen.getByTestId('top-area')).getAllByRole('button')[0];
    control.focus();
    expect(gain()).toHaveTextContent('12 m');

    act(() => useFileStore.getState().incrementDataVersion());
    // The old points are never shown for the new version, yet their views stay built; the tools
    // unseen but not hidden: hidden, the focused control would lose the focus.
    expect(screen.getByTestId('track-loading')).toBeVisible();
    expect(top()).toHaveClass('opacity-0');
    expect(body()).not.toHaveClass('invisible');
    expect(document.querySelector('[data-tour="map-area"]')!.parentElement).toHaveClass('invisible');
    expect(map.isConnected).toBe(true);
    await act(async () => replies.at(-1)!([point, { ...point, lat: 45.001, elevation: 130 }]));
    await waitFor(() => expect(unseen()).toBe(false));
    expect(screen.getByTestId('track-map')).toBe(map);
    expect(document.activeElement).toBe(control);
    expect(gain()).toHaveTextContent('30 m');
    expect(screen.queryByTestId('track-loading')).toBeNull();

    // Another track's points load under the loading frame alone: nothing of this one stays.
    act(() => useFileStore.getState().selectFile('track_2'));
    expect(screen.getByTestId('track-loading')).toBeVisible();
    expect(body()).toBeNull();
    expect(map.isConnected).toBe(false);
  });

  it('names a track that is no longer open under the load error', async () => {
    const bridge = installFakeBridge();
    bridge.on('get_track_data', (args) => {
      throw { TrackNotFound: args.trackId };
    });
    act(() => useFileStore.getState().addFile(summary('track_9', { name: 'Gone' })));
    renderMain();
    expect(await screen.findByText('Failed to load track data')).toBeInTheDocument();
    expect(screen.getByText('track_9')).toBeInTheDocument();
    expect(screen.getByTestId('track-title')).toHaveTextContent('Gone');
  });

  it('fetches again on a data-version raise, not on a change of tool', async () => {
    const bridge = installFakeBridge();
    bridge.on('get_track_data', () => [point]);
    act(() => useFileStore.getState().addFile(summary('track_1')));
    renderMain();
    await waitFor(() => expect(document.querySelector('[data-tour="map-area"]')).not.toBeNull());
    act(() => useEditingStore.getState().setActiveTool('crop'));
    expect(bridge.callsOf('get_track_data')).toHaveLength(1);
    act(() => useFileStore.getState().incrementDataVersion());
    await waitFor(() => expect(bridge.callsOf('get_track_data')).toHaveLength(2));
  });
});

describe('MainContent export menu', { timeout: 20_000 }, () => {
  it("proposes the selected track's name, and an export in flight goes on for its track across a change", async () => {
    const bridge = installFakeBridge();
    bridge.on('get_track_data', () => [point]);
    bridge.on('plugin:path|resolve_directory', () => '/docs');
    bridge.on('plugin:dialog|save', (args) => `/out/${String(args.defaultPath).split('/').pop()}`);
    let finish: (v: unknown) => void = () => {};
    bridge.on('export_file', (args) => new Promise((r) => (finish = () => r({ path: args.outputPath, strava_warnings: [] }))));
    act(() => {
      useFileStore.getState().addFile(summary('track_1', { name: 'Ride', source_path: '/rides/ride.gpx' }));
      useFileStore.getState().addFile(summary('track_2', { name: null }));
      useFileStore.getState().selectFile('track_2');
    });
    renderMain();
    const user = userEvent.setup();
    const exportButton = () => screen.getByRole('button', { name: /^Export/ });
    await user.click(await screen.findByRole('button', { name: /^Export/ }));
    await user.click(await screen.findByRole('menuitem', { name: 'FIT (.fit)' }));
    await waitFor(() => expect(exportButton()).toHaveTextContent('Exporting...'));
    expect(bridge.callsOf('plugin:dialog|save')[0]).toMatchObject({ defaultPath: '/docs/track_kestrimondal.fit' });

    act(() => useFileStore.getState().selectFile('track_1'));
    expect(screen.getByTestId('track-title')).toHaveTextContent('Ride');
    expect(exportButton()).toBeDisabled();
    await act(async () => finish(null));
    await waitFor(() => expect(exportButton()).toBeEnabled());
    expect(bridge.callsOf('export_file')).toEqual([{ trackId: 'track_2', outputPath: '/out/track_kestrimondal.fit' }]);

    await user.click(exportButton());
    await user.click(await screen.findByRole('menuitem', { name: 'GPX (.gpx)' }));
    await waitFor(() => expect(bridge.callsOf('plugin:dialog|save')).toHaveLength(2));
    expect(bridge.callsOf('plugin:dialog|save')[1]).toMatchObject({ defaultPath: '/rides/Ride_kestrimondal.gpx' });
  });
});

describe('applyBarFor', { timeout: 20_000 }, () => {
  it.each([
    [null, true, 0, null],
    ['trim-start', false, 0, null],
    ['trim-start', true, 0, 'trim'],
    ['trim-end', true, 0, 'trim'],
    ['crop', true, 0, 'crop'],
    ['split', true, 0, 'split'],
    ['remove-points', false, 0, null],
    ['remove-points', false, 1, 'remove-points'],
    ['spike-detection', true, 3, null],
    ['merge', true, 0, null],
  ] as const)('%s with preview %s and %d marked points: %s', (tool, preview, marked, bar) => {
    expect(applyBarFor(tool, preview, marked)).toBe(bar);
  });
});
