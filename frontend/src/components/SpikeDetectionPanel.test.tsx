import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { Toaster } from '@/components/ui/sonner';
import { i18n, i18nReady } from '@/i18n';
import type { EditResult, SpikeCandidate } from '@/lib/nativeCommands';
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { deferred } from '@/test/deferred';
import { spikeCandidate, summary } from '@/test/records';
import { SpikeCandidateRow, SpikeDetectionPanel } from './SpikeDetectionPanel';

configure({ asyncUtilTimeout: 5000 });

let bridge: FakeBridge;

const removed = (points: number): EditResult => ({
  summary: summary('a', { point_count: points }),
  undo_redo: { can_undo: true, can_redo: false, undo_description: 'Remove points (2 points)', redo_description: null },
});

/** A promise that the test settles, for a command whose answer must wait. */
function renderPanel() {
  return render(
    <I18nextProvider i18n={i18n}>
      <SpikeDetectionPanel />
      <Toaster />
    </I18nextProvider>,
  );
}

const detectButton = () => screen.getByRole('button', { name: /Detect Spikes|Detecting/ });
const removeAllButton = () => screen.getByRole('button', { name: 'Remove All' });
const rowIndices = () => screen.queryAllByTestId('spike-row').map((r) => Number(r.getAttribute('data-point-index')));
const summaryText = () => screen.getByTestId('spike-summary').textContent;

async function detectWith(candidates: SpikeCandidate[]) {
  bridge.on('detect_spikes', () => candidates);
  await userEvent.setup().click(detectButton());
  if (candidates.length > 0) await waitFor(() => expect(rowIndices()).toHaveLength(candidates.length));
}

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState({ files: [summary('a', { point_count: 40 }), summary('b')], selectedFileId: 'a' });
  useEditingStore.setState(useEditingStore.getInitialState(), true);
  useEditingStore.getState().setActiveTool('spike-detection');
  bridge = installFakeBridge();
});

describe('SpikeDetectionPanel sensitivity and detection', { timeout: 20_000 }, () => {
  it('tells the threshold of the slider at once and detects with the threshold of the moment', async () => {
    const user = userEvent.setup();
    renderPanel();
    const slider = screen.getByRole('slider');
    const maxSpeed = () => screen.getByTestId('spike-max-speed').textContent;
    expect(slider).toHaveAttribute('aria-valuenow', '50');
    expect(maxSpeed()).toBe('Max speed: 175 km/h');
    const steps: [string, string][] = [
      ['{Home}', 'Max speed: 299 km/h'],
      ['{End}', 'Max speed: 50 km/h'],
      ['{PageDown}', 'Max speed: 75 km/h'],
    ];
    for (const [key, text] of steps) {
      act(() => slider.focus());
      await user.keyboard(key);
      expect(maxSpeed()).toBe(text);
    }
    expect(bridge.callsOf('detect_spikes')).toEqual([]);

    bridge.on('detect_spikes', () => []);
    await user.click(detectButton());
    await waitFor(() => expect(bridge.callsOf('detect_spikes')).toHaveLength(1));
    const sent = bridge.callsOf('detect_spikes')[0]!;
    expect(sent.trackId).toBe('a');
    expect(sent.maxSpeedMs).toBeCloseTo(83 - 0.9 * 69, 9);
  });

  it('is busy while the search runs, then lists the candidates as received, all ticked', async () => {
    const user = userEvent.setup();
    const answer = deferred<SpikeCandidate[]>();
    bridge.on('detect_spikes', () => answer.promise);
    renderPanel();
    expect(screen.getByTestId('spike-empty')).toHaveTextContent('Click Detect Spikes to scan for GPS glitches');
    await user.click(detectButton());
    await waitFor(() => expect(detectButton()).toHaveTextContent('Detecting...'));
    expect(detectButton()).toBeDisabled();
    expect(screen.getByTestId('spike-empty')).toHaveTextContent('Analyzing track data...');

    await act(async () => answer.resolve([spikeCandidate(30), spikeCandidate(7), spikeCandidate(12)]));
    await waitFor(() => expect(rowIndices()).toEqual([30, 7, 12]));
    expect(detectButton()).toHaveTextContent('Detect Spikes');
    expect(detectButton()).toBeEnabled();
    expect(screen.getAllByRole('checkbox').every((c) => c.getAttribute('data-state') === 'checked')).toBe(true);
    expect(summaryText()).toBe('3 spikes selected for removal');
  });

  it('keeps only the newest search when the tool was left and taken again meanwhile', async () => {
    const user = userEvent.setup();
    const answers = [deferred<SpikeCandidate[]>(), deferred<SpikeCandidate[]>()];
    bridge.on('detect_spikes', () => answers[bridge.callsOf('detect_spikes').length - 1]!.promise);
    renderPanel();
    await user.click(detectButton());
    act(() => {
      useEditingStore.getState().setActiveTool(null);
      useEditingStore.getState().setActiveTool('spike-detection');
    });
    await user.click(detectButton());
    await waitFor(() => expect(bridge.callsOf('detect_spikes')).toHaveLength(2));

    await act(async () => answers[1]!.resolve([spikeCandidate(8)]));
    await waitFor(() => expect(rowIndices()).toEqual([8]));
    await act(async () => answers[0]!.resolve([spikeCandidate(3), spikeCandidate(5)]));
    expect(rowIndices()).toEqual([8]);
    expect(detectButton()).toBeEnabled();
  });

  it('follows unticking down to none, and a new search ticks every candidate again', async () => {
    const user = userEvent.setup();
    renderPanel();
    await detectWith([spikeCandidate(4), spikeCandidate(9)]);
    await user.click(screen.getByRole('checkbox', { name: '#4' }));
    expect(summaryText()).toBe('1 spike selected for removal');
    expect(screen.getAllByTestId('spike-row')[0]).toHaveClass('opacity-50');
    expect([...useEditingStore.getState().spikesExcluded]).toEqual([4]);
    await user.click(screen.getByRole('checkbox', { name: '#9' }));
    expect(summaryText()).toBe('0 spikes selected for removal');
    expect(removeAllButton()).toBeDisabled();

    await detectWith([spikeCandidate(4), spikeCandidate(9)]);
    await waitFor(() => expect(summaryText()).toBe('2 spikes selected for removal'));
    expect(removeAllButton()).toBeEnabled();
  });

  it('tells an empty result by toast, a failure by toast keeping the list, and a broken call not at all', async () => {
    const user = userEvent.setup();
    renderPanel();
    await detectWith([]);
    expect(await screen.findByText('No GPS spikes detected at this sensitivity level')).toBeInTheDocument();
    expect(screen.getByTestId('spike-empty')).toHaveTextContent('Click Detect Spikes');

    await detectWith([spikeCandidate(5)]);
    bridge.on('detect_spikes', () => {
      throw { TrackNotFound: 'a' };
    });
    await user.click(detectButton());
    expect(await screen.findByText('Spike detection failed')).toBeInTheDocument();
    expect(screen.queryByText('a')).not.toBeInTheDocument();
    expect(rowIndices()).toEqual([5]);

    bridge.on('detect_spikes', () => {
      throw new Error('bridge gone');
    });
    await user.click(detectButton());
    await waitFor(() => expect(bridge.callsOf('detect_spikes')).toHaveLength(4));
    await waitFor(() => expect(detectButton()).toBeEnabled());
    expect(useEditingStore.getState().isDetectingSpikes).toBe(false);
    expect(screen.getAllByText(/Spike detection failed/)).toHaveLength(1);
    expect(rowIndices()).toEqual([5]);
  });
});

describe('SpikeDetectionPanel removal', { timeout: 20_000 }, () => {
  it('removes the ticked candidates in ascending order in one edit, once for a double click, and closes', async () => {
    const user = userEvent.setup();
    renderPanel();
    await detectWith([spikeCandidate(30), spikeCandidate(7), spikeCandidate(12), spikeCandidate(2)]);
    await user.click(screen.getByRole('checkbox', { name: '#12' }));
    const answer = deferred<EditResult>();
    bridge.on('remove_points', () => answer.promise);
    const version = useFileStore.getState().dataVersion;

    await user.dblClick(removeAllButton());
    await act(async () => answer.resolve(removed(37)));
    expect(await screen.findByText('Removed 3 spikes')).toBeInTheDocument();
    expect(bridge.callsOf('remove_points')).toEqual([{ trackId: 'a', indices: [2, 7, 30] }]);
    const editing = useEditingStore.getState();
    expect(editing.activeTool).toBeNull();
    expect(editing.spikeCandidates).toEqual([]);
    expect(useFileStore.getState().dataVersion).toBe(version + 1);
    expect(editing.undoDescription).toBe('Remove points (2 points)');
    expect(useFileStore.getState().files.find((f) => f.id === 'a')!.point_count).toBe(37);
  });

  it('keeps the list and the tool when the removal fails', async () => {
    const user = userEvent.setup();
    renderPanel();
    await detectWith([spikeCandidate(3)]);
    bridge.on('remove_points', () => {
      throw { EditError: 'index out of range' };
    });
    await user.click(removeAllButton());
    expect(await screen.findByText('Failed to remove spikes')).toBeInTheDocument();
    expect(screen.queryByText(/index out of range/)).not.toBeInTheDocument();
    expect(rowIndices()).toEqual([3]);
    expect(useEditingStore.getState().activeTool).toBe('spike-detection');
  });

  it('drops candidates once the points they were found on have changed, and sends nothing for them', async () => {
    const user = userEvent.setup();
    renderPanel();
    await detectWith([spikeCandidate(3), spikeCandidate(8)]);
    bridge.on('remove_points', () => removed(38));
    // An undo elsewhere gives the track other points: index 3 is no longer the spike.
    act(() => useFileStore.getState().incrementDataVersion());
    await waitFor(() => expect(rowIndices()).toEqual([]));

    await detectWith([spikeCandidate(3)]);
    act(() => useFileStore.getState().selectFile('b'));
    await waitFor(() => expect(rowIndices()).toEqual([]));
    expect(screen.queryByRole('button', { name: 'Remove All' })).not.toBeInTheDocument();
    expect(bridge.callsOf('remove_points')).toEqual([]);
    await user.click(detectButton());
    await waitFor(() => expect(bridge.callsOf('detect_spikes').at(-1)).toMatchObject({ trackId: 'b' }));
  });

  it('ends the tool and the list by either Cancel', async () => {
    const user = userEvent.setup();
    for (const which of [0, 1]) {
      useEditingStore.getState().setActiveTool('spike-detection');
      const view = renderPanel();
      await detectWith([spikeCandidate(3)]);
      await user.click(screen.getAllByRole('button', { name: 'Cancel' })[which]!);
      expect(useEditingStore.getState().activeTool).toBeNull();
      expect(useEditingStore.getState().spikeCandidates).toEqual([]);
      view.unmount();
    }
    expect(bridge.callsOf('remove_points')).toEqual([]);
  });
});

describe('SpikeCandidateRow', () => {
  const row = (over: Partial<SpikeCandidate>) => {
    const c = spikeCandidate(17, { distance_from_prev: 412.4, distance_from_next: 398.6, ...over });
    render(<SpikeCandidateRow candidate={c} excluded={false} onToggle={() => {}} />);
    const el = screen.getByTestId('spike-row');
    const bar = within(el).getByTestId('spike-severity');
    return { el, speed: within(el).getByTestId('spike-speed'), width: bar.style.width, colour: bar.style.backgroundColor };
  };

  it.each([
    // implied speed m/s, severity, speed text, red text, bar width, bar colour
    [50, 0.9, '180 km/h', true, '90%', 'rgb(239, 68, 68)'],
    [30, 0.7, '108 km/h', true, '70%', 'rgb(245, 158, 11)'],
    [25, 0.5, '90 km/h', false, '50%', 'rgb(245, 158, 11)'],
    [20, 0.4, '72 km/h', false, '40%', 'rgb(234, 179, 8)'],
    [15, 0.004, '54 km/h', false, '0%', 'rgb(234, 179, 8)'],
    [null, 1, '--', true, '100%', 'rgb(239, 68, 68)'],
    [null, null, '--', true, '100%', 'rgb(239, 68, 68)'],
  ])('speed %s at severity %s reads %s', (speed, severity, text, red, width, colour) => {
    const shown = row({ implied_speed: speed as number, severity: severity as number });
    expect(shown.speed).toHaveTextContent(new RegExp(`^${text}$`));
    expect(shown.speed.classList.contains('text-red-400')).toBe(red);
    expect(shown.width).toBe(width);
    expect(shown.colour).toBe(colour);
    expect(shown.el).toHaveTextContent('#17');
    expect(shown.el).toHaveTextContent('412m / 399m');
  });
});
