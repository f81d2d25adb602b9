import { useEffect } from 'react';
import { act, fireEvent, render } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { i18n, i18nReady } from '@/i18n';
import { MAP_AREA } from '@/lib/guidedTour';
import { useEditingStore, type ToolId } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { summary } from '@/test/records';
import { GuidedTour } from './GuidedTour';

const DEMO_PATH = '/opt/kestrimondal/resources/demo-track.gpx';
const DEMO = summary('track_7', { name: 'Aare Valley Evening Ride' });

// What the main area shows of a selected track: the elements the steps point at.
function showTrackView(): void {
  const main = document.createElement('main');
  main.dataset.testid = 'tour-targets';
  for (const name of ['editing-toolbar', 'map-area', 'charts-area', 'export-button']) {
    const area = document.createElement('div');
    area.dataset.tour = name;
    area.textContent = name;
    main.append(area);
  }
  const tool = document.createElement('div');
  tool.dataset.tourTool = 'spike-detection';
  main.querySelector("[data-tour='editing-toolbar']")!.append(tool);
  document.body.append(main);
}

function answerDemo(bridge: FakeBridge, importFile: () => unknown = () => DEMO): void {
  bridge.on('plugin:path|resolve_directory', () => DEMO_PATH);
  bridge.on('import_file', importFile);
  bridge.on('close_file', () => null);
}

function renderTour(onComplete = vi.fn()) {
  const view = render(
    <I18nextProvider i18n={i18n}>
      <GuidedTour onComplete={onComplete} />
    </I18nextProvider>,
  );
  return { ...view, onComplete };
}

const popover = () => document.querySelector<HTMLElement>('.driver-popover');
const title = () => popover()?.querySelector('.driver-popover-title')?.textContent ?? null;
const progress = () => popover()?.querySelector('.driver-popover-progress-text')?.textContent ?? null;
const visible = (e: HTMLElement | null | undefined) => !!e && e.style.display !== 'none';
const button = (kind: 'next' | 'prev' | 'close') => popover()!.querySelector<HTMLButtonElement>(`.driver-popover-${kind}-btn`)!;

/** Lets every pending answer, frame and timer up to `ms` from now run. */
async function elapse(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function click(element: HTMLElement): Promise<void> {
  fireEvent.click(element);
  await elapse(500);
}

async function pickTool(tool: ToolId | null): Promise<void> {
  act(() => useEditingStore.getState().setActiveTool(tool));
  await elapse(0);
}

function leftovers(): string[] {
  const found = [...document.querySelectorAll('.driver-overlay, .driver-popover, #driver-dummy-element')].map(
    (e) => e.className || e.id,
  );
  if (document.body.classList.contains('driver-active')) found.push('body.driver-active');
  if (document.querySelector('.driver-active-element')) found.push('.driver-active-element');
  return found;
}

/** Mounts the tour over a shown track view and waits for its first step. */
async function startTour(bridge = installFakeBridge()) {
  answerDemo(bridge);
  showTrackView();
  const tour = renderTour();
  await elapse(700);
  expect(title()).toBe('Your Track on the Map');
  return { bridge, ...tour };
}

beforeAll(async () => {
  // Loaded once here, so that the tour's own on-demand load settles within the fake clock.
  await Promise.all([import('driver.js'), import('driver.js/dist/driver.css')]);
});

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState(useFileStore.getInitialState(), true);
  useEditingStore.getState().setActiveTool(null);
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  document.querySelector('[data-testid="tour-targets"]')?.remove();
});

describe('GuidedTour', { timeout: 20_000 }, () => {
  it('imports the demo from the resource folder and starts 600 ms after its map area shows', async () => {
    const bridge = installFakeBridge();
    answerDemo(bridge);
    useFileStore.getState().addFile(summary('track_1'));
    const { onComplete } = renderTour();
    await elapse(0);
    expect(bridge.callsOf('plugin:path|resolve_directory')).toEqual([
      { directory: 'Resource', path: 'resources/demo-track.gpx' },
    ]);
    expect(bridge.callsOf('import_file')).toEqual([{ path: DEMO_PATH }]);
    expect(useFileStore.getState()).toMatchObject({ files: [summary('track_1'), DEMO], selectedFileId: 'track_7' });
    // The demo is no import of the user's: no recent file, no store write.
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['plugin:path|resolve_directory', 'import_file']);

    // However long the track takes to show, nothing of the tour is on the screen before it.
    await elapse(5000);
    expect(popover()).toBeNull();
    showTrackView();
    await elapse(590);
    expect(popover()).toBeNull();
    await elapse(50);
    expect(title()).toBe('Your Track on the Map');
    expect(progress()).toBe('1 / 6');
    expect(popover()).toHaveClass('kestrimondal-tour');
    expect(button('prev')).toBeDisabled();
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("waits for the demo's own map area, not the one of the track shown before it", async () => {
    const bridge = installFakeBridge();
    answerDemo(bridge);
    useFileStore.getState().addFile(summary('track_1'));
    // The main area as it behaves: the selected track's view, once its points are in.
    const loaded = new Set(['track_1']);
    function MainArea() {
      const selected = useFileStore((s) => s.selectedFileId);
      useEffect(() => {
        document.querySelector('[data-testid="tour-targets"]')?.remove();
        if (selected !== null && loaded.has(selected)) showTrackView();
      });
      return null;
    }
    const view = render(<MainArea />);
    expect(document.querySelector(MAP_AREA)).not.toBeNull();
    renderTour();
    await elapse(3000);
    expect(useFileStore.getState().selectedFileId).toBe('track_7');
    expect(popover()).toBeNull();
    loaded.add('track_7');
    view.rerender(<MainArea />);
    await elapse(700);
    expect(title()).toBe('Your Track on the Map');
  });

  it('walks the six steps; only the spike tool, held for 400 ms, moves past the fourth', async () => {
    await startTour();
    const seen: [string | null, string | null][] = [[title(), progress()]];
    for (let i = 0; i < 3; i += 1) {
      await click(button('next'));
      seen.push([title(), progress()]);
    }
    expect(seen).toEqual([
      ['Your Track on the Map', '1 / 6'],
      ['Data Charts', '2 / 6'],
      ['Editing Tools', '3 / 6'],
      ['Try It: Detect GPS Spikes', '4 / 6'],
    ]);
    expect([visible(button('next')), visible(button('prev')), visible(button('close'))]).toEqual([false, true, true]);
    fireEvent.keyUp(window, { key: 'ArrowRight', code: 'ArrowRight' });
    await elapse(1000);
    expect(progress()).toBe('4 / 6');

    // Another tool within the 400 ms takes the move back.
    await pickTool('spike-detection');
    await elapse(300);
    await pickTool('crop');
    await elapse(1000);
    expect(progress()).toBe('4 / 6');

    await pickTool('spike-detection');
    await elapse(390);
    expect(progress()).toBe('4 / 6');
    await elapse(20);
    await elapse(500);
    expect([title(), progress()]).toEqual(['Export Your Track', '5 / 6']);

    await click(button('next'));
    expect([title(), progress(), button('next').textContent]).toEqual(["You're All Set!", '6 / 6', 'Done']);
    expect(popover()!.textContent).toContain('Press F1 anytime for help');
  });

  it('moves from the toolbar step to the interactive one when the spike tool is picked there', async () => {
    await startTour();
    await click(button('next'));
    await click(button('next'));
    expect(progress()).toBe('3 / 6');
    await pickTool('spike-detection');
    await elapse(900);
    expect(progress()).toBe('4 / 6');
  });

  it.each([
    ['the close button', 1000, () => fireEvent.click(button('close'))],
    ['Escape', 1000, () => fireEvent.keyUp(window, { key: 'Escape', code: 'Escape' })],
    ['a click on the dimmed page', 1000, () => fireEvent.click(document.querySelector('.driver-overlay path')!)],
    // The first step's highlight is still moving in then.
    ['Escape at once', 0, () => fireEvent.keyUp(window, { key: 'Escape', code: 'Escape' })],
  ])('ends on %s: the tool is dropped, nothing is left and the demo id is handed on', async (_way, settle, end) => {
    const { onComplete, bridge } = await startTour();
    await elapse(settle);
    await pickTool('trim-start');
    end();
    await elapse(500);
    expect(onComplete).toHaveBeenCalledExactlyOnceWith('track_7');
    expect(useEditingStore.getState().activeTool).toBeNull();
    expect(leftovers()).toEqual([]);
    expect(bridge.callsOf('close_file')).toEqual([]);
  });

  it('ends with Done on the last step', async () => {
    const { onComplete } = await startTour();
    await click(button('next'));
    await click(button('next'));
    await click(button('next'));
    await pickTool('spike-detection');
    await elapse(900);
    await click(button('next'));
    expect(button('next').textContent).toBe('Done');
    await click(button('next'));
    expect(onComplete).toHaveBeenCalledExactlyOnceWith('track_7');
    expect(leftovers()).toEqual([]);
  });

  it('unmounted while it runs: gone without a word to the caller, the demo and the tool left as they are', async () => {
    const { onComplete, unmount, bridge } = await startTour();
    await pickTool('merge');
    unmount();
    await elapse(1000);
    expect(onComplete).not.toHaveBeenCalled();
    expect(leftovers()).toEqual([]);
    expect(useEditingStore.getState().activeTool).toBe('merge');
    expect(useFileStore.getState().files).toEqual([DEMO]);
    expect(bridge.callsOf('close_file')).toEqual([]);
  });

  it('closes a demo whose import answers after the tour was ended', async () => {
    const bridge = installFakeBridge();
    let answer: (value: unknown) => void = () => {};
    answerDemo(bridge, () => new Promise((resolve) => (answer = resolve)));
    showTrackView();
    const { onComplete, unmount } = renderTour();
    await elapse(0);
    expect(bridge.callsOf('import_file')).toHaveLength(1);
    unmount();
    answer(DEMO);
    await elapse(1000);
    expect(bridge.callsOf('close_file')).toEqual([{ trackId: 'track_7' }]);
    expect(useFileStore.getState().files).toEqual([]);
    expect(onComplete).not.toHaveBeenCalled();
    expect(popover()).toBeNull();
  });

  it.each([
    ['the file cannot be read', (b: FakeBridge) => answerDemo(b, () => Promise.reject({ IoError: 'No such file or directory' }))],
    ['the file is not a track', (b: FakeBridge) => answerDemo(b, () => Promise.reject({ ParseError: 'Not a valid GPX file' }))],
    ['the resource folder is unknown', (b: FakeBridge) => b.on('plugin:path|resolve_directory', () => Promise.reject('no resource folder'))],
  ])('ends silently with no demo when %s', async (_case, answer) => {
    const bridge = installFakeBridge();
    answer(bridge);
    showTrackView();
    const { onComplete } = renderTour();
    await elapse(2000);
    expect(onComplete).toHaveBeenCalledExactlyOnceWith(null);
    expect(popover()).toBeNull();
    expect(useFileStore.getState().files).toEqual([]);
  });
});
