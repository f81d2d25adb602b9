// The card and the four apply flows that wrap it.
import { act, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { Toaster } from '@/components/ui/sonner';
import { i18n, i18nReady } from '@/i18n';
import type { EditResult, SplitResult } from '@/lib/nativeCommands';
import { useEditingStore, type EditingState } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { summary, viewPoint } from '@/test/records';
import { ApplyBar, type ApplyBarKind } from './ApplyBar';

// A loaded machine can take seconds for the first render of the kit.
configure({ asyncUtilTimeout: 5000 });

type Bar = ApplyBarKind;

// Twenty points, 250 m apart.
const points = Array.from({ length: 20 }, (_, i) => viewPoint(i, { lon: i * 0.00225, distance: i * 250 }));

let bridge: FakeBridge;

const edited = (points: number, description: string): EditResult => ({
  summary: summary('t', { point_count: points }),
  undo_redo: { can_undo: true, can_redo: false, undo_description: description, redo_description: null },
});

function show(bar: Bar, state: Partial<EditingState>) {
  useEditingStore.setState(state);
  return render(
    <I18nextProvider i18n={i18n}>
      <ApplyBar tool={bar} data={points} />
      <Toaster />
    </I18nextProvider>,
  );
}

const apply = () => screen.getByRole('button', { name: 'Apply' });

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState({ ...useFileStore.getInitialState(), files: [summary('t', { point_count: 20 })], selectedFileId: 't' }, true);
  useEditingStore.setState(useEditingStore.getInitialState(), true);
  bridge = installFakeBridge();
});

describe('selection card', { timeout: 20_000 }, () => {
  it.each<[string, Bar, Partial<EditingState>, string, string | null, string]>([
    ['trim start', 'trim', { activeTool: 'trim-start', selectionStart: 4 }, '4 pts', '1.00 km', 'Remove first 4 points'],
    ['trim end', 'trim', { activeTool: 'trim-end', selectionStart: 18 }, '1 pts', '250 m', 'Remove last 1 points'],
    ['crop', 'crop', { activeTool: 'crop', selectionStart: 2, selectionEnd: 7 }, '6 pts', '1.25 km', 'Remove 6 points from middle'],
    ['split', 'split', { activeTool: 'split', selectionStart: 0 }, '20 pts', '0 m', 'Part 1: 1 pts | Part 2: 19 pts'],
    [
      'one marked point',
      'remove-points',
      { activeTool: 'remove-points', markedPoints: new Set([3]) },
      '1 pts',
      null,
      '1 point selected for removal',
    ],
  ])('%s', (_name, bar, state, count, distance, description) => {
    show(bar, state);
    expect(screen.getByTestId('selection-count')).toHaveTextContent(count);
    if (distance === null) expect(screen.queryByTestId('selection-distance')).toBeNull();
    else expect(screen.getByTestId('selection-distance')).toHaveTextContent(distance);
    expect(screen.getByTestId('selection-description')).toHaveTextContent(description);
  });

  it('follows the selection and the language', async () => {
    show('crop', { activeTool: 'crop', selectionStart: 2, selectionEnd: 3 });
    act(() => useEditingStore.getState().setSelectionEnd(10));
    expect(screen.getByTestId('selection-count')).toHaveTextContent('9 pts');
    await act(() => i18n.changeLanguage('de'));
    expect(screen.getByTestId('selection-label')).not.toHaveTextContent('Crop section');
    expect(screen.getByTestId('selection-distance')).toHaveTextContent('2.00 km');
  });

  it.each<[string, Bar, Partial<EditingState>]>([
    ['trim end', 'trim', { activeTool: 'trim-end', selectionStart: 14988 }],
    ['crop', 'crop', { activeTool: 'crop', selectionStart: 3, selectionEnd: 20 }],
    ['remove points', 'remove-points', { activeTool: 'remove-points', markedPoints: new Set([2, 15000]) }],
  ])('%s with picks these points do not have: no card, nothing to apply', (_name, bar, state) => {
    show(bar, { ...state, isPreviewActive: true });
    expect(screen.queryByTestId('selection-stats')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Apply' })).toBeNull();
  });

  it('Cancel ends the tool and its selection', async () => {
    const user = userEvent.setup();
    show('remove-points', { activeTool: 'remove-points', markedPoints: new Set([3, 4]) });
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(useEditingStore.getState()).toMatchObject({ activeTool: null, selectionStart: null, markedPoints: new Set() });
    expect(bridge.calls).toEqual([]);
  });
});

describe('apply flows', { timeout: 20_000 }, () => {
  it.each<[string, Bar, Partial<EditingState>, string, Record<string, unknown>, string]>([
    ['trim start', 'trim', { activeTool: 'trim-start', selectionStart: 0 }, 'trim_track', { trackId: 't', cutIndex: 0, fromStart: true }, 'Trimmed from start'],
    ['trim end', 'trim', { activeTool: 'trim-end', selectionStart: 12 }, 'trim_track', { trackId: 't', cutIndex: 12, fromStart: false }, 'Trimmed from end'],
    ['crop', 'crop', { activeTool: 'crop', selectionStart: 2, selectionEnd: 7 }, 'crop_track', { trackId: 't', startIndex: 2, endIndex: 7 }, 'Cropped section removed'],
    [
      'remove points, sorted',
      'remove-points',
      { activeTool: 'remove-points', markedPoints: new Set([7, 2, 5]) },
      'remove_points',
      { trackId: 't', indices: [2, 5, 7] },
      'Removed 3 points',
    ],
  ])('%s: sends the picked indices, takes in the answer and ends the tool', async (_name, bar, state, cmd, args, toast) => {
    const user = userEvent.setup();
    bridge.on(cmd, () => edited(15, 'Crop (5 points)'));
    show(bar, { ...state, isPreviewActive: true });
    await user.click(apply());
    expect(await screen.findByText(toast)).toBeInTheDocument();
    expect(bridge.callsOf(cmd)).toEqual([args]);
    expect(useFileStore.getState().files[0].point_count).toBe(15);
    expect(useFileStore.getState().dataVersion).toBe(1);
    expect(useEditingStore.getState()).toMatchObject({
      canUndo: true,
      undoDescription: 'Crop (5 points)',
      activeTool: null,
      selectionStart: null,
      selectionEnd: null,
      isPreviewActive: false,
      markedPoints: new Set(),
    });
  });

  it('splits: both parts replace the track, part 1 is selected, and the split can be undone', async () => {
    const user = userEvent.setup();
    const result: SplitResult = {
      part1: summary('p1', { point_count: 6 }),
      part2: summary('p2', { point_count: 14 }),
      original_id: 't',
    };
    bridge.on('split_track', () => result);
    show('split', { activeTool: 'split', selectionStart: 5, isPreviewActive: true });
    await user.click(apply());
    expect(await screen.findByText('Track split into 2 parts')).toBeInTheDocument();
    expect(bridge.callsOf('split_track')).toEqual([{ trackId: 't', splitIndex: 5 }]);
    expect(useFileStore.getState()).toMatchObject({ selectedFileId: 'p1', files: [result.part1, result.part2] });
    expect(useEditingStore.getState()).toMatchObject({
      pendingSplitUndo: { part1Id: 'p1', part2Id: 'p2' },
      activeTool: null,
    });
    expect(useFileStore.getState().dataVersion).toBe(1);
  });

  it.each<[string, Bar, Partial<EditingState>, string, string]>([
    ['split at the last point', 'split', { activeTool: 'split', selectionStart: 19 }, 'split_track', 'Split failed'],
    ['trim', 'trim', { activeTool: 'trim-end', selectionStart: 3 }, 'trim_track', 'Trim failed'],
    ['crop', 'crop', { activeTool: 'crop', selectionStart: 1, selectionEnd: 2 }, 'crop_track', 'Crop failed'],
    ['remove', 'remove-points', { activeTool: 'remove-points', markedPoints: new Set([1]) }, 'remove_points', 'Remove points failed'],
  ])('%s refused: its failure toast without the native words, and nothing changes', async (_name, bar, state, cmd, toast) => {
    const user = userEvent.setup();
    bridge.on(cmd, () => {
      throw { EditError: 'Split index 19 is too large for track with 20 points' };
    });
    show(bar, { ...state, isPreviewActive: true });
    const before = {
      files: useFileStore.getState().files,
      dataVersion: useFileStore.getState().dataVersion,
      editing: { ...useEditingStore.getState() },
    };
    await user.click(apply());
    expect(await screen.findByText(toast)).toBeInTheDocument();
    expect(screen.queryByText(/too large/)).toBeNull();
    expect(useFileStore.getState().files).toBe(before.files);
    expect(useFileStore.getState().dataVersion).toBe(before.dataVersion);
    expect(useEditingStore.getState()).toEqual(before.editing);
  });

  it('sends one command for a double click on Apply, and nothing without a selected track', async () => {
    const user = userEvent.setup();
    let answer!: (r: EditResult) => void;
    bridge.on('remove_points', () => new Promise((r) => (answer = r)));
    show('remove-points', { activeTool: 'remove-points', markedPoints: new Set([4, 9]) });
    await user.dblClick(apply());
    await user.click(apply());
    expect(bridge.callsOf('remove_points')).toHaveLength(1);
    await act(async () => answer(edited(18, 'Remove 2 points')));
    await waitFor(() => expect(useEditingStore.getState().activeTool).toBeNull());

    act(() => useFileStore.getState().selectFile(null));
    useEditingStore.setState({ activeTool: 'trim-start', selectionStart: 3, isPreviewActive: true });
    render(
      <I18nextProvider i18n={i18n}>
        <ApplyBar tool="trim" data={points} />
      </I18nextProvider>,
    );
    await user.click(screen.getAllByRole('button', { name: 'Apply' }).at(-1)!);
    expect(bridge.callsOf('trim_track')).toEqual([]);
  });
});
