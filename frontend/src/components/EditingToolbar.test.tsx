import { act, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { i18n, i18nReady } from '@/i18n';
import type { EditResult, UndoRedoState } from '@/lib/nativeCommands';
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { useOnboardingStore } from '@/stores/useOnboardingStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { summary } from '@/test/records';
import { EditingToolbar } from './EditingToolbar';

// A loaded machine can take seconds for the first render of the kit.
configure({ asyncUtilTimeout: 5000 });

let bridge: FakeBridge;

const history = (over: Partial<UndoRedoState> = {}): UndoRedoState => ({
  can_undo: false,
  can_redo: false,
  undo_description: null,
  redo_description: null,
  ...over,
});

const edited = (id: string, over: Partial<UndoRedoState> = {}, points = 10): EditResult => ({
  summary: summary(id, { point_count: points }),
  undo_redo: history(over),
});

function open(ids: string[], selected: string) {
  useFileStore.setState({ files: ids.map((id) => summary(id)), selectedFileId: selected });
}

function renderToolbar() {
  return render(
    <I18nextProvider i18n={i18n}>
      <EditingToolbar />
    </I18nextProvider>,
  );
}

const undoButton = () => screen.getByRole('button', { name: /^Undo/ });
const redoButton = () => screen.getByRole('button', { name: /^Redo/ });

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState(useFileStore.getInitialState(), true);
  useEditingStore.setState(useEditingStore.getInitialState(), true);
  useOnboardingStore.setState(useOnboardingStore.getInitialState(), true);
  bridge = installFakeBridge();
  bridge.on('get_undo_redo_state', () => history());
});

describe('EditingToolbar tools', { timeout: 20_000 }, () => {
  it('offers the seven tools in order; a click picks a tool, a second click drops it', async () => {
    const user = userEvent.setup();
    open(['a'], 'a');
    renderToolbar();
    const names = [
      'Trim from start',
      'Trim from end',
      'Crop section',
      'Split track',
      'Remove points',
      'Detect GPS spikes',
      'Merge tracks',
    ];
    const wrappers = [...document.querySelectorAll('[data-tour-tool]')];
    expect(wrappers.map((w) => w.getAttribute('data-tour-tool'))).toEqual([
      'trim-start',
      'trim-end',
      'crop',
      'split',
      'remove-points',
      'spike-detection',
      'merge',
    ]);
    expect(wrappers.map((w) => w.querySelector('button')?.getAttribute('aria-label'))).toEqual(names);

    const crop = screen.getByRole('button', { name: 'Crop section' });
    await user.click(crop);
    expect(useEditingStore.getState().activeTool).toBe('crop');
    expect(crop).toHaveAttribute('data-variant', 'secondary');
    useEditingStore.getState().setSelectionStart(4);

    await user.click(screen.getByRole('button', { name: 'Split track' }));
    expect(useEditingStore.getState()).toMatchObject({ activeTool: 'split', selectionStart: null });
    expect(crop).toHaveAttribute('data-variant', 'ghost');

    await user.click(screen.getByRole('button', { name: 'Split track' }));
    expect(useEditingStore.getState().activeTool).toBeNull();
  });

  it('has a help badge on each tool that opens the help at that tool without picking it', async () => {
    const user = userEvent.setup();
    open(['a'], 'a');
    useEditingStore.getState().setActiveTool('trim-start');
    renderToolbar();
    await user.click(screen.getByTitle('Help: Detect GPS spikes'));
    expect(useOnboardingStore.getState()).toMatchObject({ isHelpOpen: true, helpScrollTarget: 'spike-detection' });
    expect(useEditingStore.getState().activeTool).toBe('trim-start');
  });
});

describe('EditingToolbar undo and redo', { timeout: 20_000 }, () => {
  it('asks for the selected track history on mount and on every change of selection', async () => {
    bridge.on('get_undo_redo_state', ({ trackId }) =>
      trackId === 'a'
        ? history({ can_undo: true, undo_description: 'Crop (5 points)' })
        : history({ can_redo: true, redo_description: 'Trim start (2 points)' }),
    );
    open(['a', 'b'], 'a');
    renderToolbar();
    await waitFor(() => expect(undoButton()).toHaveAccessibleName('Undo: Crop (5 points)'));
    expect(undoButton()).toBeEnabled();
    expect(redoButton()).toHaveAccessibleName('Redo');
    expect(redoButton()).toBeDisabled();

    act(() => useFileStore.getState().selectFile('b'));
    await waitFor(() => expect(redoButton()).toHaveAccessibleName('Redo: Trim start (2 points)'));
    expect(undoButton()).toHaveAccessibleName('Undo');
    expect(undoButton()).toBeDisabled();
    expect(bridge.callsOf('get_undo_redo_state')).toEqual([{ trackId: 'a' }, { trackId: 'b' }]);
  });

  it('drops a history answer that arrives after its track was unselected', async () => {
    let answerA!: (v: UndoRedoState) => void;
    bridge.on('get_undo_redo_state', ({ trackId }) =>
      trackId === 'a' ? new Promise((r) => (answerA = r)) : history({ can_redo: true, redo_description: 'Edit name' }),
    );
    open(['a', 'b'], 'a');
    renderToolbar();
    act(() => useFileStore.getState().selectFile('b'));
    await waitFor(() => expect(redoButton()).toHaveAccessibleName('Redo: Edit name'));
    await act(async () => answerA(history({ can_undo: true, undo_description: 'Crop (1 points)' })));
    expect(useEditingStore.getState()).toMatchObject({ canUndo: false, canRedo: true });
  });

  it('undoes an edit, then redoes it, by button, updating the summary and reloading the points', async () => {
    const user = userEvent.setup();
    bridge.on('get_undo_redo_state', () => history({ can_undo: true, undo_description: 'Crop (3 points)' }));
    bridge.on('undo_edit', ({ trackId }) => edited(trackId as string, { can_redo: true, redo_description: 'Crop (3 points)' }, 13));
    bridge.on('redo_edit', ({ trackId }) => edited(trackId as string, { can_undo: true, undo_description: 'Crop (3 points)' }, 10));
    open(['a'], 'a');
    useEditingStore.setState({ activeTool: 'crop', selectionStart: 2, selectionEnd: 4, isPreviewActive: true });
    renderToolbar();
    await waitFor(() => expect(undoButton()).toBeEnabled());

    await user.click(undoButton());
    await waitFor(() => expect(redoButton()).toHaveAccessibleName('Redo: Crop (3 points)'));
    expect(bridge.callsOf('undo_edit')).toEqual([{ trackId: 'a' }]);
    expect(useFileStore.getState().files[0].point_count).toBe(13);
    // Undo ends the selection but not the tool.
    expect(useFileStore.getState().dataVersion).toBe(1);
    expect(useEditingStore.getState()).toMatchObject({
      activeTool: 'crop',
      selectionStart: null,
      isPreviewActive: false,
    });

    await user.click(redoButton());
    await waitFor(() => expect(undoButton()).toHaveAccessibleName('Undo: Crop (3 points)'));
    expect(bridge.callsOf('redo_edit')).toEqual([{ trackId: 'a' }]);
    expect(useFileStore.getState().dataVersion).toBe(2);
  });

  it('offers the merge undo on an unedited merged track and restores both originals', async () => {
    const user = userEvent.setup();
    bridge.on('undo_merge', () => [summary('p'), summary('s')]);
    open(['x', 'm'], 'm');
    useEditingStore.setState({ pendingMergeUndo: { primaryId: 'p', secondaryId: 's', mergedId: 'm' } });
    renderToolbar();
    await waitFor(() => expect(undoButton()).toHaveAccessibleName('Undo: Merge'));
    await user.click(undoButton());
    await waitFor(() => expect(useFileStore.getState().selectedFileId).toBe('p'));
    expect(bridge.callsOf('undo_merge')).toEqual([undefined]);
    expect(useFileStore.getState().files.map((f) => f.id)).toEqual(['x', 'p', 's']);
    expect(useEditingStore.getState()).toMatchObject({ pendingMergeUndo: null });
    expect(useFileStore.getState().dataVersion).toBe(1);
  });

  it('undoes the merged track own edit before it offers the merge', async () => {
    const user = userEvent.setup();
    bridge.on('get_undo_redo_state', () => history({ can_undo: true, undo_description: 'Edit name' }));
    bridge.on('undo_edit', () => edited('m'));
    open(['m'], 'm');
    useEditingStore.setState({ pendingMergeUndo: { primaryId: 'p', secondaryId: 's', mergedId: 'm' } });
    renderToolbar();
    await waitFor(() => expect(undoButton()).toHaveAccessibleName('Undo: Edit name'));
    await user.click(undoButton());
    await waitFor(() => expect(undoButton()).toHaveAccessibleName('Undo: Merge'));
    expect(bridge.callsOf('undo_merge')).toEqual([]);
  });

  it.each(['p1', 'p2'])('offers the split undo on part %s and restores the original, selected', async (part) => {
    const user = userEvent.setup();
    const restored = edited('orig', { can_undo: true, undo_description: 'Trim end (4 points)' }, 20);
    bridge.on('undo_split', () => restored);
    bridge.on('get_undo_redo_state', ({ trackId }) => (trackId === 'orig' ? restored.undo_redo : history()));
    open(['p1', 'p2'], part);
    useEditingStore.setState({ pendingSplitUndo: { part1Id: 'p1', part2Id: 'p2' } });
    renderToolbar();
    await waitFor(() => expect(undoButton()).toHaveAccessibleName('Undo: Split'));
    await user.click(undoButton());
    await waitFor(() => expect(useFileStore.getState().selectedFileId).toBe('orig'));
    expect(bridge.callsOf('undo_split')).toEqual([{ part1Id: 'p1', part2Id: 'p2' }]);
    expect(useFileStore.getState().files.map((f) => f.id)).toEqual(['orig']);
    expect(useEditingStore.getState()).toMatchObject({
      pendingSplitUndo: null,
      canUndo: true,
      undoDescription: 'Trim end (4 points)',
    });
    expect(useFileStore.getState().dataVersion).toBe(1);
  });

  it('leaves everything as it was when the undo is refused', async () => {
    const user = userEvent.setup();
    bridge.on('get_undo_redo_state', () => history({ can_undo: true, undo_description: 'Edit name' }));
    bridge.on('undo_edit', () => {
      throw { EditError: 'Nothing to undo' };
    });
    open(['a'], 'a');
    renderToolbar();
    await waitFor(() => expect(undoButton()).toBeEnabled());
    await user.click(undoButton());
    await waitFor(() => expect(bridge.callsOf('undo_edit')).toHaveLength(1));
    expect(useEditingStore.getState()).toMatchObject({ canUndo: true });
    expect(useFileStore.getState().dataVersion).toBe(0);
  });
});

describe('undo and redo shortcuts', { timeout: 20_000 }, () => {
  beforeEach(() => {
    bridge.on('get_undo_redo_state', () => history({ can_undo: true, can_redo: true }));
    bridge.on('undo_edit', () => edited('a', { can_undo: true, can_redo: true }));
    bridge.on('redo_edit', () => edited('a', { can_undo: true, can_redo: true }));
    open(['a'], 'a');
  });

  it.each([
    ['Ctrl+Z undoes', { key: 'z', ctrlKey: true }, 'undo_edit'],
    ['Cmd+Z undoes', { key: 'z', metaKey: true }, 'undo_edit'],
    ['Ctrl+Z with Caps Lock undoes', { key: 'Z', ctrlKey: true }, 'undo_edit'],
    ['Ctrl+Shift+Z redoes', { key: 'Z', ctrlKey: true, shiftKey: true }, 'redo_edit'],
    ['Cmd+Shift+Z with Caps Lock redoes', { key: 'z', metaKey: true, shiftKey: true }, 'redo_edit'],
  ])('%s, taking the key from the page', async (_name, keys, cmd) => {
    renderToolbar();
    await waitFor(() => expect(useEditingStore.getState().canUndo).toBe(true));
    const event = new KeyboardEvent('keydown', { ...keys, bubbles: true, cancelable: true });
    act(() => void document.body.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    await waitFor(() => expect(bridge.callsOf(cmd)).toHaveLength(1));
    expect(bridge.callsOf(cmd === 'undo_edit' ? 'redo_edit' : 'undo_edit')).toHaveLength(0);
  });

  it('ignores Z alone and other keys with Ctrl, and stops listening when the toolbar goes', async () => {
    const view = renderToolbar();
    await waitFor(() => expect(useEditingStore.getState().canUndo).toBe(true));
    const user = userEvent.setup();
    await user.keyboard('z{Control>}y{/Control}');
    view.unmount();
    await user.keyboard('{Control>}z{/Control}');
    expect(bridge.callsOf('undo_edit')).toHaveLength(0);
  });

  it('sends one undo for a track while its answer is outstanding, however often the key is pressed', async () => {
    let answer!: (r: EditResult) => void;
    bridge.on('undo_edit', () => new Promise((r) => (answer = r)));
    renderToolbar();
    await waitFor(() => expect(useEditingStore.getState().canUndo).toBe(true));
    const user = userEvent.setup();
    await user.keyboard('{Control>}zzz{/Control}');
    await user.click(undoButton());
    expect(bridge.callsOf('undo_edit')).toHaveLength(1);
    await act(async () => answer(edited('a', { can_undo: true })));
    bridge.on('undo_edit', () => edited('a', { can_undo: true }));
    await user.keyboard('{Control>}z{/Control}');
    await waitFor(() => expect(useFileStore.getState().dataVersion).toBe(2));
    expect(bridge.callsOf('undo_edit')).toHaveLength(2);
  });
});

describe('an edit in the main area', { timeout: 30_000 }, () => {
  it('reloads the points and shows the history the edit answered, the toolbar kept in place', async () => {
    const { MainContent } = await import('./MainContent');
    const { SidebarProvider } = await import('@/components/ui/sidebar');
    const point = { lat: 45, lon: 7, elevation: 100, heart_rate: null, cadence: null, power: null, speed: null, temperature: null, timestamp: null };
    let points = Array.from({ length: 12 }, (_, i) => ({ ...point, lat: 45 + i * 0.001 }));
    let state = history();
    bridge.on('get_track_data', () => points);
    bridge.on('get_undo_redo_state', () => state);
    bridge.on('trim_track', ({ cutIndex }) => {
      points = points.slice(cutIndex as number);
      state = history({ can_undo: true, undo_description: `Trim start (${String(cutIndex)} points)` });
      return { summary: summary('a', { point_count: points.length }), undo_redo: state };
    });
    const user = userEvent.setup();
    open(['a'], 'a');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <I18nextProvider i18n={i18n}>
        <SidebarProvider>
          <MainContent isDragging={false} onImportClick={() => {}} />
        </SidebarProvider>
      </I18nextProvider>,
    );
    await user.click(await screen.findByRole('button', { name: 'Trim from start' }));
    const { pickPoint } = await import('@/lib/pickPoint');
    act(() => pickPoint(4));
    expect(screen.getByTestId('selection-description')).toHaveTextContent('Remove first 4 points');
    const toolbar = undoButton();
    await user.click(screen.getByRole('button', { name: 'Apply' }));
    await waitFor(() => expect(undoButton()).toHaveAccessibleName('Undo: Trim start (4 points)'));
    expect(bridge.callsOf('get_track_data')).toHaveLength(2);
    // The edit's answer carries the history: the toolbar, never taken down, need not ask for it.
    expect(undoButton()).toBe(toolbar);
    expect(bridge.callsOf('get_undo_redo_state')).toHaveLength(1);
    expect(screen.queryByTestId('selection-stats')).toBeNull();
    vi.restoreAllMocks();
  });
});
