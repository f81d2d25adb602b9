import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { AppSidebar } from '@/components/AppSidebar';
import { MainContent } from '@/components/MainContent';
import { SidebarProvider } from '@/components/ui/sidebar';
import { Toaster } from '@/components/ui/sonner';
import { analytics } from '@/lib/analytics';
import type { TrackSummary } from '@/lib/nativeCommands';
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { installStorePlugin, type FakeStoreFiles } from '@/test/fakeStorePlugin';
import { i18n, i18nReady } from '@/i18n';
import { summary } from '@/test/records';
import { useImport } from './useImport';
import { useRecentFiles } from './useRecentFiles';

// A loaded machine can take seconds for the first render of the kit.
configure({ asyncUtilTimeout: 5000 });

// The frame's wiring of the open-files pieces, as the application frame does it.
function OpenFiles() {
  const { recentFiles, addRecent } = useRecentFiles();
  const { importViaDialog, reopenRecent, isDragging } = useImport({
    onImported: (path, name) => void addRecent({ path, name, lastOpened: new Date().toISOString() }),
  });
  return (
    <SidebarProvider>
      <AppSidebar
        onImportClick={importViaDialog}
        onOpenSettings={() => {}}
        recentFiles={recentFiles}
        onReopenRecent={reopenRecent}
      />
      <MainContent isDragging={isDragging} onImportClick={importViaDialog} />
      <Toaster />
    </SidebarProvider>
  );
}

interface World {
  bridge: FakeBridge;
  store: FakeStoreFiles;
  track: ReturnType<typeof vi.spyOn>;
  /** The answer of the next open dialogs, in turn; the last one repeats. */
  dialog: (string | string[] | null | Error)[];
  /** import_file's answers by path; a path not listed imports as a track named after its file. */
  imports: Map<string, () => unknown>;
}

let nextId = 1;

function setUp(recent: unknown[] = []): World {
  const bridge = installFakeBridge();
  const store = installStorePlugin(bridge, { 'recent-files.json': { recent } });
  const world: World = {
    bridge,
    store,
    track: vi.spyOn(analytics, 'track').mockResolvedValue(undefined),
    dialog: [],
    imports: new Map(),
  };
  bridge.on('plugin:dialog|open', () => {
    const answer = world.dialog.length > 1 ? world.dialog.shift() : world.dialog[0];
    if (answer instanceof Error) throw 'dialog unavailable';
    return answer ?? null;
  });
  bridge.on('import_file', (args) => {
    const path = args.path as string;
    const answer = world.imports.get(path);
    if (answer) return answer();
    const name = path.split('/').pop()!.replace(/\.\w+$/, '');
    return summary(`track_${nextId++}`, { name, source_path: path });
  });
  bridge.on('get_track_data', () => []);
  bridge.on('close_file', () => null);
  return world;
}

function events(world: World): unknown[][] {
  return world.track.mock.calls;
}

function rowNames(): string[] {
  return screen.queryAllByTestId('sidebar-file-name').map((e) => e.textContent!);
}

function selectedName(): string | undefined {
  const { files, selectedFileId } = useFileStore.getState();
  return files.find((f) => f.id === selectedFileId)?.name ?? undefined;
}

function renderOpenFiles() {
  return render(
    <I18nextProvider i18n={i18n}>
      <OpenFiles />
    </I18nextProvider>,
  );
}

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState({ files: [], selectedFileId: null });
  useEditingStore.getState().setActiveTool(null);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('import through the dialog', { timeout: 20_000 }, () => {
  it('imports the chosen files in order, selects the last and reports one batch', async () => {
    const user = userEvent.setup();
    const world = setUp();
    world.dialog = [['/rides/Morning.gpx', '/rides/Evening.fit']];
    renderOpenFiles();
    await user.click(screen.getByRole('button', { name: 'Import GPX or FIT Files' }));

    await waitFor(() => expect(rowNames()).toEqual(['Morning', 'Evening']));
    expect(selectedName()).toBe('Evening');
    expect(world.bridge.callsOf('plugin:dialog|open')).toEqual([
      { multiple: true, filters: [{ name: 'GPX and FIT files', extensions: ['gpx', 'fit'] }] },
    ]);
    await waitFor(() =>
      expect(events(world)).toEqual([
        ['desktop_import_started', { source: 'dialog', format: 'unknown' }],
        ['desktop_import_completed', { source: 'dialog', format: 'mixed' }],
      ]),
    );
    await waitFor(() =>
      expect((world.store.disk.get('recent-files.json')!.recent as { path: string }[]).map((e) => e.path)).toEqual([
        '/rides/Evening.fit',
        '/rides/Morning.gpx',
      ]),
    );
  });

  it.each([
    { points: 10_000, ahead: true },
    { points: 200_000, ahead: false },
  ])('asks once for the points of an imported track of $points points, ahead of its view: $ahead', async ({ points, ahead }) => {
    const user = userEvent.setup();
    const world = setUp();
    world.dialog = ['/rides/Morning.fit'];
    world.imports.set('/rides/Morning.fit', () => summary('track_ahead', { name: 'Morning', point_count: points }));
    // Whether the track's view stood when its points were asked for.
    const viewStood: boolean[] = [];
    world.bridge.on('get_track_data', () => {
      viewStood.push(screen.queryByTestId('track-title') !== null);
      return [];
    });
    renderOpenFiles();
    await user.click(screen.getByRole('button', { name: 'Import GPX or FIT Files' }));

    await waitFor(() => expect(screen.queryByTestId('track-loading')).toBeNull());
    expect(screen.getByTestId('track-title')).toHaveTextContent('Morning');
    expect(world.bridge.callsOf('get_track_data')).toEqual([{ trackId: 'track_ahead' }]);
    expect(viewStood).toEqual([!ahead]);
  });

  it('goes on past a failing file, with one toast per failure and one failed event', async () => {
    const user = userEvent.setup();
    const world = setUp();
    world.dialog = [['/r/a.gpx', '/r/bad.gpx', '/r/gone.gpx', '/r/odd.gpx', '/r/c.gpx']];
    world.imports.set('/r/bad.gpx', () => {
      throw { ParseError: 'Unexpected end of XML at line 3' };
    });
    world.imports.set('/r/gone.gpx', () => {
      throw { IoError: 'No such file or directory (os error 2)' };
    });
    world.imports.set('/r/odd.gpx', () => {
      throw { EditError: 'strange' };
    });
    renderOpenFiles();
    await user.click(screen.getByRole('button', { name: 'Import' }));

    await waitFor(() => expect(rowNames()).toEqual(['a', 'c']));
    expect(selectedName()).toBe('c');
    expect(await screen.findByText('Unexpected end of XML at line 3')).toBeInTheDocument();
    expect(screen.getByText('The file is unavailable or access has expired. Use Import to select it again.')).toBeInTheDocument();
    expect(screen.queryByText(/os error 2/)).toBeNull();
    expect(screen.getByText('Unknown error')).toBeInTheDocument();
    expect(screen.getAllByText('Failed to import file')).toHaveLength(3);
    await waitFor(() =>
      expect(events(world).at(-1)).toEqual([
        'desktop_import_failed',
        { source: 'dialog', format: 'gpx', reason: 'command_failed' },
      ]),
    );
    expect(events(world)).toHaveLength(2);
    // Failed files leave no recent entry.
    await waitFor(() =>
      expect((world.store.disk.get('recent-files.json')!.recent as { path: string }[]).map((e) => e.path)).toEqual([
        '/r/c.gpx',
        '/r/a.gpx',
      ]),
    );
  });

  it('counts a call that did not get through above a failed command', async () => {
    const user = userEvent.setup();
    const world = setUp();
    world.dialog = [['/r/a.gpx', '/r/b.gpx', '/r/c.gpx']];
    world.imports.set('/r/a.gpx', () => {
      throw new Error('bridge down');
    });
    world.imports.set('/r/b.gpx', () => {
      throw { ParseError: 'bad' };
    });
    // The fake passes an Error through as the rejection; the call layer rethrows it.
    renderOpenFiles();
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await waitFor(() => expect(rowNames()).toEqual(['c']));
    await waitFor(() =>
      expect(events(world).at(-1)).toEqual([
        'desktop_import_failed',
        { source: 'dialog', format: 'gpx', reason: 'invoke_failed' },
      ]),
    );
  });

  it('warns about skipped FIT records once the track is listed and selected', async () => {
    const user = userEvent.setup();
    const world = setUp();
    world.dialog = ['/r/watch.fit'];
    world.imports.set('/r/watch.fit', () => summary('track_fit', { name: null, skipped_fit_records: 3 }));
    renderOpenFiles();
    await user.click(screen.getByRole('button', { name: 'Import' }));
    expect(await screen.findByText('Imported GPS points; skipped 3 FIT records without valid coordinates.')).toBeInTheDocument();
    expect(rowNames()).toEqual(['Untitled Activity']);
    expect(useFileStore.getState().selectedFileId).toBe('track_fit');
    await waitFor(() =>
      expect(world.store.disk.get('recent-files.json')!.recent).toEqual([
        expect.objectContaining({ path: '/r/watch.fit', name: 'Untitled Activity' }),
      ]),
    );
    expect(events(world).at(-1)).toEqual(['desktop_import_completed', { source: 'dialog', format: 'fit' }]);
  });

  it('reports a cancelled dialog without a toast and a failing one with a toast', async () => {
    const user = userEvent.setup();
    const world = setUp();
    world.dialog = [null, [], new Error()];
    renderOpenFiles();
    const button = screen.getByRole('button', { name: 'Import' });
    await user.click(button);
    await user.click(button);
    const cancelled = ['desktop_import_cancelled', { source: 'dialog', format: 'unknown', reason: 'user_cancelled' }];
    await waitFor(() => expect(events(world).filter((e) => e[0] === 'desktop_import_cancelled')).toHaveLength(2));
    expect(events(world)[1]).toEqual(cancelled);
    expect(screen.queryByText('Failed to import file')).toBeNull();

    await user.click(button);
    expect(await screen.findByText('Failed to import file')).toBeInTheDocument();
    expect(events(world).at(-1)).toEqual([
      'desktop_import_failed',
      { source: 'dialog', format: 'unknown', reason: 'dialog_failed' },
    ]);
    expect(world.bridge.callsOf('import_file')).toEqual([]);
  });
});

describe('drag and drop', { timeout: 20_000 }, () => {
  const drop = (world: World, paths: string[]) =>
    act(async () => world.bridge.emit('drag-drop', { type: 'drop', paths, position: { x: 5, y: 5 } }));

  it('lights up the drop box while files are over the window', async () => {
    const world = setUp();
    renderOpenFiles();
    const box = await screen.findByTestId('empty-state');
    await waitFor(() => expect(world.bridge.calls.some((c) => c.cmd === 'plugin:store|load')).toBe(true));
    act(() => world.bridge.emit('drag-drop', { type: 'enter', paths: ['/x/notes.txt'], position: { x: 1, y: 1 } }));
    expect(box).toHaveAttribute('data-dragging', 'true');
    act(() => world.bridge.emit('drag-drop', { type: 'over', position: { x: 2, y: 2 } }));
    expect(box).toHaveAttribute('data-dragging', 'true');
    act(() => world.bridge.emit('drag-drop', { type: 'leave' }));
    expect(box).toHaveAttribute('data-dragging', 'false');
    act(() => world.bridge.emit('drag-drop', { type: 'enter', paths: ['/x/notes.txt'], position: { x: 1, y: 1 } }));
    await drop(world, ['/x/notes.txt']);
    expect(box).toHaveAttribute('data-dragging', 'false');
  });

  it('imports only GPX and FIT paths, in drop order', async () => {
    const world = setUp();
    renderOpenFiles();
    await screen.findByTestId('empty-state');
    await drop(world, ['/d/A.GPX', '/d/notes.txt', '/d/folder', '/d/b.Fit', '/d/track.gpx.bak']);
    await waitFor(() => expect(rowNames()).toEqual(['A', 'b']));
    expect(world.bridge.callsOf('import_file')).toEqual([{ path: '/d/A.GPX' }, { path: '/d/b.Fit' }]);
    await waitFor(() =>
      expect(events(world)).toEqual([
        ['desktop_import_started', { source: 'drop', format: 'mixed' }],
        ['desktop_import_completed', { source: 'drop', format: 'mixed' }],
      ]),
    );
  });

  it('does nothing at all for a drop without a track file', async () => {
    const world = setUp();
    renderOpenFiles();
    await screen.findByTestId('empty-state');
    await drop(world, ['/d/notes.txt', '/d/folder', '/d/track.gpx.bak']);
    expect(world.bridge.callsOf('import_file')).toEqual([]);
    expect(events(world)).toEqual([]);
    expect(screen.queryByText('Failed to import file')).toBeNull();
  });

  it('names each track file whose name the shell could not carry, and imports the rest', async () => {
    const world = setUp();
    renderOpenFiles();
    await screen.findByTestId('empty-state');
    await act(async () =>
      world.bridge.emit('drag-drop', {
        type: 'drop',
        paths: ['/d/ok.gpx'],
        refusedNames: ['caf\uFFFD.gpx', 'notes\uFFFD.txt'],
        position: { x: 5, y: 5 },
      }),
    );
    await waitFor(() => expect(rowNames()).toEqual(['ok']));
    expect(world.bridge.callsOf('import_file')).toEqual([{ path: '/d/ok.gpx' }]);
    expect(
      await screen.findByText('caf\uFFFD.gpx cannot be imported: its file name is not valid UTF-8. Rename the file and drop it again.'),
    ).toBeInTheDocument();
    expect(screen.getAllByText('Failed to import file')).toHaveLength(1);
  });

  it('keeps the batch going past a failure in the middle and selects the third', async () => {
    const world = setUp();
    world.imports.set('/d/2.gpx', () => {
      throw { ParseError: 'Unsupported file format. Choose a GPX or FIT file.' };
    });
    renderOpenFiles();
    await screen.findByTestId('empty-state');
    await drop(world, ['/d/1.gpx', '/d/2.gpx', '/d/3.gpx']);
    await waitFor(() => expect(rowNames()).toEqual(['1', '3']));
    expect(selectedName()).toBe('3');
    expect(await screen.findAllByText('Failed to import file')).toHaveLength(1);
    await waitFor(() =>
      expect(events(world).map((e) => e[0])).toEqual(['desktop_import_started', 'desktop_import_failed']),
    );
  });

  it('stops listening when unmounted, even when the subscription completes late', async () => {
    const world = setUp();
    const view = renderOpenFiles();
    view.unmount();
    await act(async () => {});
    await drop(world, ['/d/late.gpx']);
    expect(world.bridge.callsOf('import_file')).toEqual([]);
  });
});

describe('recent files', { timeout: 20_000 }, () => {
  const stored = [
    { path: '/r/old.gpx', name: 'Old ride', lastOpened: '2024-01-01T00:00:00.000Z' },
    { path: '/r/other.fit', name: 'Other', lastOpened: '2024-01-01T00:00:00.000Z' },
  ];

  it('reopens through a dialog that starts at the recorded path, and moves it to the top', async () => {
    const user = userEvent.setup();
    const world = setUp(stored);
    world.dialog = ['/r/other.fit'];
    renderOpenFiles();
    const list = await screen.findByTestId('recent-files');
    expect(within(list).getByText('Select the file again to open it')).toBeInTheDocument();
    await user.click(within(list).getByRole('button', { name: 'Other' }));

    expect(world.bridge.callsOf('plugin:dialog|open')).toEqual([
      {
        multiple: false,
        defaultPath: '/r/other.fit',
        title: 'Select the file again to open it',
        filters: [{ name: 'GPX and FIT files', extensions: ['gpx', 'fit'] }],
      },
    ]);
    await waitFor(() => expect(rowNames()).toEqual(['other']));
    await waitFor(() =>
      expect(within(screen.getByTestId('recent-files')).getAllByTestId('recent-file').map((b) => b.textContent)).toEqual([
        'other',
        'Old ride',
      ]),
    );
  });

  it('names an entry without a name as an untitled activity, whether stored before or recorded now', async () => {
    const user = userEvent.setup();
    const world = setUp([{ path: '/r/blank.gpx', name: '', lastOpened: '2024-01-01T00:00:00.000Z' }]);
    world.imports.set('/r/spaces.gpx', () => summary('track_blank', { name: '  ', source_path: '/r/spaces.gpx' }));
    world.dialog = [['/r/spaces.gpx']];
    renderOpenFiles();
    const entries = () => within(screen.getByTestId('recent-files')).getAllByTestId('recent-file');
    await waitFor(() => expect(entries().map((b) => [b.textContent, b.title])).toEqual([['Untitled Activity', 'Untitled Activity']]));

    await user.click(screen.getByRole('button', { name: 'Import GPX or FIT Files' }));
    await waitFor(() => expect(entries().map((b) => b.textContent)).toEqual(['Untitled Activity', 'Untitled Activity']));
    expect((world.store.disk.get('recent-files.json')!.recent as { name: string }[]).map((e) => e.name)).toEqual([
      'Untitled Activity',
      '',
    ]);
  });

  it('keeps the entry when the re-selection is cancelled', async () => {
    const user = userEvent.setup();
    const world = setUp(stored);
    world.dialog = [null];
    renderOpenFiles();
    await user.click(await screen.findByRole('button', { name: 'Old ride' }));
    await waitFor(() => expect(events(world).at(-1)?.[0]).toBe('desktop_import_cancelled'));
    expect(screen.getAllByTestId('recent-file')).toHaveLength(2);
    expect(world.store.sets).toEqual([]);
  });
});

describe('the file rows', { timeout: 20_000 }, () => {
  function open(...files: TrackSummary[]) {
    act(() => {
      for (const f of files) useFileStore.getState().addFile(f);
    });
  }

  it('shows the date and distance under the name and leaves empty parts out', async () => {
    setUp();
    renderOpenFiles();
    open(
      summary('track_1', { name: 'Alps', start_time: '2024-07-14T06:30:00+00:00', distance_meters: 42195 }),
      summary('track_2', { name: 'Short', distance_meters: 850 }),
      summary('track_3', { name: 'Bare' }),
      // The start the track states for itself goes before its first point's.
      summary('track_4', { name: 'Moved', start_time: '2024-07-14T06:30:00+00:00', own_start_time: '2024-07-15T06:30:00+00:00' }),
    );
    const rows = screen.getAllByTestId('sidebar-file-row');
    expect(rows[0]).toHaveTextContent('AlpsJul 14, 2024 - 42.2 km');
    expect(rows[1]).toHaveTextContent(/^Short850 m/);
    expect(rows[2].querySelectorAll('.text-muted-foreground')).toHaveLength(0);
    expect(rows[3]).toHaveTextContent(/^MovedJul 15, 2024Close file$/);
  });

  it('closes a track without selecting it, and closing the selected one leaves no selection', async () => {
    const user = userEvent.setup();
    const world = setUp();
    renderOpenFiles();
    open(summary('track_1', { name: 'One' }), summary('track_2', { name: 'Two' }));
    const [first, second] = screen.getAllByTestId('sidebar-file-row');

    await user.click(within(first).getByRole('button', { name: 'Close file' }));
    await waitFor(() => expect(rowNames()).toEqual(['Two']));
    expect(useFileStore.getState().selectedFileId).toBe('track_2');
    await user.click(within(second).getByRole('button', { name: 'Close file' }));
    await waitFor(() => expect(rowNames()).toEqual([]));
    expect(useFileStore.getState().selectedFileId).toBeNull();
    expect(world.bridge.callsOf('close_file')).toEqual([{ trackId: 'track_1' }, { trackId: 'track_2' }]);
    expect(screen.getByText('No files imported')).toBeInTheDocument();
    expect(world.store.sets).toEqual([]);
  });

  it('pairs instead of selecting while the merge tool waits for a partner', async () => {
    const user = userEvent.setup();
    const world = setUp();
    // The pair's preview stays on its way, so the pair stands.
    world.bridge.on('preview_merge', () => new Promise(() => {}));
    renderOpenFiles();
    open(summary('track_1', { name: 'One' }), summary('track_2', { name: 'Two' }));
    act(() => {
      useFileStore.getState().selectFile('track_1');
      useEditingStore.getState().setActiveTool('merge');
    });
    const [first, second] = screen.getAllByTestId('sidebar-file-row');
    await user.click(within(first).getByText('One'));
    expect(useEditingStore.getState().mergeSecondaryId).toBeNull();
    await user.click(within(second).getByText('Two'));
    expect(useEditingStore.getState().mergeSecondaryId).toBe('track_2');
    expect(useFileStore.getState().selectedFileId).toBe('track_1');
    // With a partner set, a click selects again.
    await user.click(within(second).getByText('Two'));
    expect(useFileStore.getState().selectedFileId).toBe('track_2');
  });
});
