import { act, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { Toaster } from '@/components/ui/sonner';
import { folderOfSource, proposedFileName } from '@/hooks/useExport';
import { i18n, i18nReady } from '@/i18n';
import { analytics } from '@/lib/analytics';
import type { ExportResult } from '@/lib/nativeCommands';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { summary } from '@/test/records';
import { ExportMenu, type ExportMenuProps } from './ExportMenu';

configure({ asyncUtilTimeout: 5000 });

const DOCUMENTS = '/home/rider/Documents';

interface World {
  bridge: FakeBridge;
  track: ReturnType<typeof vi.spyOn>;
  /** The save dialog's answer: a path, null for cancel, an Error for a dialog that fails. */
  saveAs: string | null | Error;
  /** export_file's handler. */
  exported: (path: string) => unknown;
}

let world: World;

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  const bridge = installFakeBridge();
  world = {
    bridge,
    track: vi.spyOn(analytics, 'track').mockResolvedValue(undefined),
    saveAs: null,
    exported: (path): ExportResult => ({ path, strava_warnings: [] }),
  };
  bridge.on('plugin:path|resolve_directory', () => DOCUMENTS);
  bridge.on('plugin:dialog|save', () => {
    if (world.saveAs instanceof Error) throw 'no dialog';
    return world.saveAs;
  });
  bridge.on('export_file', (args) => world.exported(args.outputPath as string));
  bridge.on('plugin:opener|reveal_item_in_dir', () => null);
});

afterEach(() => {
  vi.restoreAllMocks();
});

const warningLines = () =>
  [...screen.getByTestId('export-warnings').querySelectorAll('li')].map((li) => li.textContent);

function renderMenu(props: Partial<ExportMenuProps> = {}) {
  return render(
    <I18nextProvider i18n={i18n}>
      <ExportMenu trackId="track_1" originalName="Morning Ride" sourcePath="/rides/morning.gpx" {...props} />
      <Toaster />
    </I18nextProvider>,
  );
}

const exportButton = () => screen.getByRole('button', { name: /Export/ });

async function choose(entry: 'GPX (.gpx)' | 'FIT (.fit)') {
  const user = userEvent.setup();
  await user.click(exportButton());
  await user.click(await screen.findByRole('menuitem', { name: entry }));
  await waitFor(() => expect(screen.queryByRole('menu')).not.toBeInTheDocument());
}

const events = () => world.track.mock.calls;
const saveOptions = () => world.bridge.callsOf('plugin:dialog|save');

describe('export file name and folder', () => {
  it.each([
    ['Morning Ride', 'gpx', 'Morning Ride_kestrimondal.gpx'],
    ['lap.FIT', 'fit', 'lap_kestrimondal.fit'],
    ['ride.gpx.gpx', 'gpx', 'ride.gpx_kestrimondal.gpx'],
    ['Morning ride w/ Anna', 'fit', 'Morning ride w_ Anna_kestrimondal.fit'],
    ['a\\b: <c>|"d"?*', 'gpx', 'a_b_ _c___d____kestrimondal.gpx'],
    ['tab\tand\nline\u0000', 'gpx', 'tab_and_line__kestrimondal.gpx'],
    ['Ötztal – Runde 🚴 ☀', 'gpx', 'Ötztal – Runde 🚴 ☀_kestrimondal.gpx'],
    ['ride.gpx/', 'gpx', 'ride.gpx__kestrimondal.gpx'],
    // A name too long for a file is cut at a whole character: 236 bytes and the 17 of the suffix.
    ['🚴'.repeat(100), 'gpx', `${'🚴'.repeat(59)}_kestrimondal.gpx`],
    ['ride.fit', 'gpx', 'ride_kestrimondal.gpx'],
    ['ride.txt', 'fit', 'ride.txt_kestrimondal.fit'],
    [undefined, 'fit', 'track_kestrimondal.fit'],
    ['', 'gpx', 'track_kestrimondal.gpx'],
  ] as const)('%j as %s proposes %j', (name, format, expected) => {
    expect(proposedFileName(name, format)).toBe(expected);
  });

  it.each([
    ['/rides/2024/morning.gpx', '/rides/2024'],
    ['D:\\Rides\\morning.gpx', 'D:\\Rides'],
    ['/mixed\\dir/sub\\ride.fit', '/mixed\\dir/sub'],
    ['/ride.gpx', null],
    ['ride.gpx', null],
    [undefined, null],
  ])('the folder of %j is %j', (source, folder) => {
    expect(folderOfSource(source)).toBe(folder);
  });
});

describe('ExportMenu', { timeout: 20_000 }, () => {
  it('saves beside the source file and offers to reveal it; the track and its stores stay', async () => {
    useFileStore.setState({ files: [summary('track_1')], selectedFileId: 'track_1' });
    const files = useFileStore.getState().files;
    const version = useFileStore.getState().dataVersion;
    world.saveAs = '/out/Morning Ride_kestrimondal.gpx';
    renderMenu({ sourcePath: 'D:\\Rides\\morning.gpx' });
    await choose('GPX (.gpx)');

    expect(await screen.findByText('File exported successfully')).toBeInTheDocument();
    expect(saveOptions()).toEqual([
      {
        defaultPath: 'D:\\Rides/Morning Ride_kestrimondal.gpx',
        filters: [{ name: 'GPX', extensions: ['gpx'] }],
      },
    ]);
    expect(world.bridge.callsOf('plugin:path|resolve_directory')).toEqual([]);
    expect(world.bridge.callsOf('export_file')).toEqual([
      { trackId: 'track_1', outputPath: '/out/Morning Ride_kestrimondal.gpx' },
    ]);
    expect(events()).toEqual([
      ['desktop_export_started', { format: 'gpx' }],
      ['desktop_export_completed', { format: 'gpx' }],
    ]);
    expect(world.bridge.callsOf('plugin:opener|reveal_item_in_dir')).toEqual([]);

    // A plain click: the toast's swipe handling wants pointer capture, which jsdom lacks.
    fireEvent.click(screen.getByRole('button', { name: 'Open in Finder' }));
    expect(world.bridge.callsOf('plugin:opener|reveal_item_in_dir')).toEqual([
      { paths: ['/out/Morning Ride_kestrimondal.gpx'] },
    ]);
    await waitFor(() => expect(screen.queryByText('File exported successfully')).not.toBeInTheDocument());
    expect(useFileStore.getState().files).toBe(files);
    expect(useFileStore.getState().dataVersion).toBe(version);
  });

  it.each([
    ['no source path', undefined, DOCUMENTS, `${DOCUMENTS}/track_kestrimondal.fit`],
    ['a source at the root', '/ride.gpx', DOCUMENTS, `${DOCUMENTS}/track_kestrimondal.fit`],
    ['no Documents folder either', 'ride.gpx', new Error(), 'track_kestrimondal.fit'],
    ['an empty Documents folder', undefined, '', 'track_kestrimondal.fit'],
  ])('proposes the Documents folder for %s', async (_, sourcePath, documents, proposed) => {
    world.bridge.on('plugin:path|resolve_directory', () => {
      if (documents instanceof Error) throw 'unknown directory';
      return documents;
    });
    renderMenu({ originalName: undefined, sourcePath });
    await choose('FIT (.fit)');
    await waitFor(() => expect(saveOptions()).toHaveLength(1));
    expect(saveOptions()[0]).toEqual({ defaultPath: proposed, filters: [{ name: 'FIT', extensions: ['fit'] }] });
    expect(world.bridge.callsOf('plugin:path|resolve_directory')).toEqual([{ directory: 'Document' }]);
  });

  it('shows the warnings in one toast without the reveal action, in the order received', async () => {
    world.saveAs = '/out/ride.fit';
    world.exported = (path) => ({
      path,
      strava_warnings: [
        'Segment 1, point 2: missing timestamp (Strava requires timestamps)',
        'FIT export does not preserve the track description. Use GPX to keep it.',
      ],
    });
    renderMenu();
    await choose('FIT (.fit)');
    expect(await screen.findByText('File exported with warnings')).toBeInTheDocument();
    expect(warningLines()).toEqual([
      'Segment 1, point 2: missing timestamp (Strava requires timestamps)',
      'FIT export does not preserve the track description. Use GPX to keep it.',
    ]);
    expect(screen.queryByRole('button', { name: 'Open in Finder' })).not.toBeInTheDocument();
    expect(screen.queryByText('File exported successfully')).not.toBeInTheDocument();
  });

  it('shows many warnings a stretch at a time, each text once with its count, every one reachable', async () => {
    const untimed = Array.from({ length: 120 }, (_, i) => `Segment 1, point ${i + 1}: missing timestamp`);
    world.saveAs = '/out/ride.gpx';
    world.exported = (path) => ({ path, strava_warnings: ['No trackpoints found', ...untimed, 'No trackpoints found'] });
    renderMenu();
    await choose('GPX (.gpx)');
    expect(await screen.findByText('File exported with warnings')).toBeInTheDocument();
    const shown = warningLines();
    expect(shown).toHaveLength(50);
    expect(shown.slice(0, 2)).toEqual(['No trackpoints found×2', 'Segment 1, point 1: missing timestamp']);
    await userEvent.click(screen.getByRole('button', { name: '+71 more' }));
    expect(warningLines()).toEqual(['No trackpoints found×2', ...untimed]);
    expect(screen.queryByRole('button', { name: /more$/ })).not.toBeInTheDocument();
  });

  it('reports the format of the chosen name, not of the menu entry', async () => {
    world.saveAs = '/out/ride.GPX';
    renderMenu();
    await choose('FIT (.fit)');
    await screen.findByText('File exported successfully');
    expect(events()).toEqual([
      ['desktop_export_started', { format: 'fit' }],
      ['desktop_export_completed', { format: 'gpx' }],
    ]);
  });

  it.each([
    ['an ExportError', { ExportError: 'Choose a .gpx or .fit filename' }, '/out/ride.txt', 'Choose a .gpx or .fit filename', 'unknown'],
    ['an IoError', { IoError: 'Permission denied (os error 13)' }, '/ro/ride.gpx', 'Permission denied (os error 13)', 'gpx'],
    ['another error', { TrackNotFound: 'track_1' }, '/out/ride.fit', 'Unknown error', 'fit'],
    ['the shell refusing the call', 'missing key outputPath', '/out/ride.fit', 'Unknown error', 'fit'],
  ])('tells %s in the failure toast', async (_, error, chosen, description, format) => {
    world.saveAs = chosen;
    world.exported = () => {
      throw error;
    };
    renderMenu();
    await choose('GPX (.gpx)');
    expect(await screen.findByText('Export failed')).toBeInTheDocument();
    expect(screen.getByText(description)).toBeInTheDocument();
    expect(events().at(-1)).toEqual(['desktop_export_failed', { format, reason: 'command_failed' }]);
    await waitFor(() => expect(exportButton()).toBeEnabled());
  });

  it.each([
    ['a failing dialog', new Error(), 'desktop_export_failed', 'dialog_failed', true],
    ['a cancelled dialog', null, 'desktop_export_cancelled', 'user_cancelled', false],
  ])('ends at %s without exporting', async (_, answer, event, reason, toasted) => {
    world.saveAs = answer;
    renderMenu();
    await choose('FIT (.fit)');
    await waitFor(() => expect(events().at(-1)).toEqual([event, { format: 'fit', reason }]));
    expect(world.bridge.callsOf('export_file')).toEqual([]);
    expect(screen.queryAllByText('Export failed')).toHaveLength(toasted ? 1 : 0);
    expect(exportButton()).toHaveTextContent(/^Export$/);
  });

  it('is busy only while the export runs, and a call that does not get through fails plainly', async () => {
    let finish!: () => void;
    world.saveAs = '/out/ride.gpx';
    world.exported = () =>
      new Promise((_, reject) => {
        finish = () => reject(new Error('bridge gone'));
      });
    renderMenu();
    await choose('GPX (.gpx)');
    await waitFor(() => expect(exportButton()).toHaveTextContent('Exporting...'));
    expect(exportButton()).toBeDisabled();
    await act(async () => finish());
    expect(await screen.findByText('Export failed')).toBeInTheDocument();
    expect(exportButton()).toHaveTextContent(/^Export$/);
    expect(exportButton()).toBeEnabled();
    expect(events().at(-1)).toEqual(['desktop_export_failed', { format: 'gpx', reason: 'invoke_failed' }]);
  });
});
