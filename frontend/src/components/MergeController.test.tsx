import { act, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { Toaster } from '@/components/ui/sonner';
import { i18n, i18nReady } from '@/i18n';
import type { MergePreviewResult, MergeResult } from '@/lib/nativeCommands';
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { deferred } from '@/test/deferred';
import { mergePreview, summary, trackPoint } from '@/test/records';
import { MergeController } from './MergeController';

// A loaded machine can take seconds for the first render of the kit.
configure({ asyncUtilTimeout: 5000 });

let bridge: FakeBridge;

const points = (n: number) => Array.from({ length: n }, (_, i) => trackPoint(47 + i * 1e-3, 8));

const overlay = mergePreview({
  primary_points: points(3),
  secondary_points: points(3),
  merged_points: points(3),
  merge_type: 'Overlay',
  primary_channels: ['elevation'],
  secondary_channels: ['heart_rate', 'cadence', 'temperature'],
});

const mergedAnswer = (primary: string, secondary: string): MergeResult => ({
  merged: summary('track_9', { name: 'Merged ride' }),
  primary_id: primary,
  secondary_id: secondary,
});

/** An answer that the test gives when it chooses. */
function renderController() {
  return render(
    <I18nextProvider i18n={i18n}>
      <MergeController />
      <Toaster />
    </I18nextProvider>,
  );
}

function pairWith(id: string | null) {
  act(() => useEditingStore.getState().setMergeSecondaryId(id));
}

const mergeButton = () => screen.getByTestId('merge-button');
const toggle = () => screen.getByTestId('merge-type-toggle');

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState(
    {
      ...useFileStore.getInitialState(),
      files: [summary('track_1', { name: 'Morning' }), summary('track_2', { name: 'Watch' }), summary('track_3', { name: null })],
      selectedFileId: 'track_1',
    },
    true,
  );
  useEditingStore.setState(useEditingStore.getInitialState(), true);
  useEditingStore.getState().setActiveTool('merge');
  bridge = installFakeBridge();
  bridge.on('preview_merge', () => overlay);
});

describe('MergeController pairing and preview', { timeout: 20_000 }, () => {
  it('prompts for a partner, then previews the pair with the type the native side chose', async () => {
    renderController();
    expect(screen.getByTestId('merge-prompt')).toHaveTextContent('Click a track in the sidebar to pair it for merging');
    expect(bridge.callsOf('preview_merge')).toEqual([]);

    pairWith('track_2');
    await waitFor(() => expect(toggle()).toHaveTextContent('Overlay'));
    expect(bridge.callsOf('preview_merge')).toEqual([{ primaryId: 'track_1', secondaryId: 'track_2' }]);
    expect(toggle()).toHaveAttribute('title', 'Click to toggle merge type');
    expect(screen.getByTestId('merge-preview-bar')).toHaveTextContent('Morning+Watch');
    expect(screen.getByTestId('merge-preview-summary').textContent).toBe(
      '3 ptsPrimary: ElevSecondary: HR, Cad, temperature',
    );
    expect(mergeButton()).toBeEnabled();
    expect(mergeButton()).toHaveTextContent('Merge');
    expect(useEditingStore.getState()).toMatchObject({ mergePreview: overlay, mergeType: 'Overlay' });
  });

  it('waits for the preview with Merge disabled and no type, and names an untitled partner by its role', async () => {
    const answer = deferred<MergePreviewResult>();
    bridge.on('preview_merge', () => answer.promise);
    renderController();
    pairWith('track_3');
    expect(mergeButton()).toBeDisabled();
    expect(mergeButton()).toHaveTextContent('Merging...');
    expect(screen.queryByTestId('merge-type-toggle')).toBeNull();
    expect(screen.queryByTestId('merge-preview-summary')).toBeNull();
    expect(screen.getByTestId('merge-preview-bar')).toHaveTextContent('Morning+Secondary');
    await act(async () => answer.resolve(mergePreview({ merge_type: 'Sequential' })));
    await waitFor(() => expect(toggle()).toHaveTextContent('Sequential'));
    // No channels on either side: only the point count.
    expect(screen.getByTestId('merge-preview-summary').textContent).toBe('0 pts');
  });

  it.each<[string, unknown, string]>([
    ['the native message', { EditError: 'Track B has no timestamps -- cannot analyze overlap' }, 'Track B has no timestamps -- cannot analyze overlap'],
    ['the id that was not found', { TrackNotFound: 'track_2' }, 'track_2'],
    ['a general text for another refusal', 'missing required key secondaryId', 'Failed to preview merge'],
  ])('shows %s when the preview is refused and unpairs', async (_, error, text) => {
    bridge.on('preview_merge', () => {
      throw error;
    });
    renderController();
    pairWith('track_2');
    expect(await screen.findByText(text)).toBeInTheDocument();
    await waitFor(() => expect(screen.getByTestId('merge-prompt')).toBeInTheDocument());
    expect(useEditingStore.getState()).toMatchObject({ mergeSecondaryId: null, mergePreview: null, mergeType: null });
  });

  it('keeps waiting without a word when the preview call does not get through', async () => {
    bridge.on('preview_merge', () => {
      throw new Error('bridge gone');
    });
    renderController();
    pairWith('track_2');
    await waitFor(() => expect(bridge.callsOf('preview_merge')).toHaveLength(1));
    await act(async () => {});
    expect(mergeButton()).toBeDisabled();
    expect(document.querySelector('[data-sonner-toast]')).toBeNull();
  });

  it('drops the answer for a pair that changed while it was on its way', async () => {
    const first = deferred<MergePreviewResult>();
    const stale = mergePreview({ merge_type: 'Sequential', merged_points: points(7) });
    bridge.on('preview_merge', ({ secondaryId }) => (secondaryId === 'track_2' ? first.promise : overlay));
    renderController();
    pairWith('track_2');
    pairWith('track_3');
    await waitFor(() => expect(toggle()).toHaveTextContent('Overlay'));
    await act(async () => first.resolve(stale));
    expect(useEditingStore.getState().mergePreview).toBe(overlay);
    expect(screen.getByTestId('merge-point-count')).toHaveTextContent('3 pts');
  });

  it('asks once per pair: the toggle does not ask again', async () => {
    const user = userEvent.setup();
    renderController();
    pairWith('track_2');
    await waitFor(() => expect(toggle()).toHaveTextContent('Overlay'));
    await user.click(toggle());
    expect(toggle()).toHaveTextContent('Sequential');
    // The preview stays the one the native side chose.
    expect(screen.getByTestId('merge-point-count')).toHaveTextContent('3 pts');
    await user.click(toggle());
    expect(toggle()).toHaveTextContent('Overlay');
    expect(bridge.callsOf('preview_merge')).toHaveLength(1);
  });

  it('ends the pair when another track is selected, and previews the new pair made for it', async () => {
    const answer = deferred<MergePreviewResult>();
    const forThird = mergePreview({ merge_type: 'Sequential', merged_points: points(7) });
    bridge.on('preview_merge', ({ primaryId }) => (primaryId === 'track_1' ? overlay : answer.promise));
    renderController();
    pairWith('track_2');
    await waitFor(() => expect(toggle()).toHaveTextContent('Overlay'));

    act(() => useFileStore.getState().selectFile('track_3'));
    expect(await screen.findByTestId('merge-prompt')).toBeInTheDocument();
    expect(screen.queryByTestId('merge-preview-bar')).toBeNull();
    expect(useEditingStore.getState()).toMatchObject({ activeTool: 'merge', mergeSecondaryId: null, mergePreview: null });

    pairWith('track_2');
    expect(screen.getByTestId('merge-preview-bar')).toHaveTextContent('Primary+Watch');
    expect(mergeButton()).toBeDisabled();
    await act(async () => answer.resolve(forThird));
    await waitFor(() => expect(toggle()).toHaveTextContent('Sequential'));
    expect(screen.getByTestId('merge-point-count')).toHaveTextContent('7 pts');
    expect(bridge.callsOf('preview_merge')).toEqual([
      { primaryId: 'track_1', secondaryId: 'track_2' },
      { primaryId: 'track_3', secondaryId: 'track_2' },
    ]);
  });

  it('unpairs without sending anything when the partner becomes the selected track or is closed', async () => {
    bridge.on('merge_tracks', () => mergedAnswer('track_2', 'track_2'));
    renderController();
    pairWith('track_2');
    await waitFor(() => expect(toggle()).toBeInTheDocument());
    act(() => useFileStore.getState().selectFile('track_2'));
    await waitFor(() => expect(screen.getByTestId('merge-prompt')).toBeInTheDocument());
    expect(useEditingStore.getState()).toMatchObject({ mergeSecondaryId: null, mergePreview: null, mergeType: null });

    // A pair set to the selected track itself is undone before any preview is asked for.
    pairWith('track_2');
    await waitFor(() => expect(screen.getByTestId('merge-prompt')).toBeInTheDocument());
    expect(bridge.callsOf('preview_merge')).toHaveLength(1);

    pairWith('track_3');
    await waitFor(() => expect(toggle()).toBeInTheDocument());
    act(() => useFileStore.getState().removeFile('track_3'));
    await waitFor(() => expect(screen.getByTestId('merge-prompt')).toBeInTheDocument());
    expect(bridge.callsOf('merge_tracks')).toEqual([]);
  });

  it('shows nothing and asks nothing unless the merge tool is active', async () => {
    useEditingStore.setState({ activeTool: 'crop', mergeSecondaryId: 'track_2' });
    renderController();
    await act(async () => {});
    expect(screen.queryByTestId('merge-prompt')).toBeNull();
    expect(screen.queryByTestId('merge-preview-bar')).toBeNull();
    expect(bridge.callsOf('preview_merge')).toEqual([]);
  });
});

describe('MergeController merging', { timeout: 20_000 }, () => {
  async function previewed() {
    const user = userEvent.setup();
    renderController();
    pairWith('track_2');
    await waitFor(() => expect(toggle()).toHaveTextContent('Overlay'));
    return user;
  }

  it('merges with the type shown, puts the merged track in place of both and ends the tool', async () => {
    bridge.on('merge_tracks', ({ primaryId, secondaryId }) => mergedAnswer(primaryId as string, secondaryId as string));
    const versionBefore = useFileStore.getState().dataVersion;
    const user = await previewed();
    await user.click(toggle());
    await user.click(mergeButton());
    expect(await screen.findByText('Tracks merged successfully')).toBeInTheDocument();
    expect(bridge.callsOf('merge_tracks')).toEqual([{ primaryId: 'track_1', secondaryId: 'track_2', mergeType: 'Sequential' }]);
    const files = useFileStore.getState();
    expect(files.files.map((f) => f.id)).toEqual(['track_3', 'track_9']);
    expect(files.selectedFileId).toBe('track_9');
    expect(useEditingStore.getState()).toMatchObject({
      activeTool: null,
      mergeSecondaryId: null,
      mergePreview: null,
      mergeType: null,
      pendingMergeUndo: { primaryId: 'track_1', secondaryId: 'track_2', mergedId: 'track_9' },
    });
    expect(files.dataVersion).toBe(versionBefore + 1);
  });

  it('sends one merge for a double click, with Merge busy until the answer', async () => {
    const answer = deferred<MergeResult>();
    bridge.on('merge_tracks', () => answer.promise);
    await previewed();
    act(() => {
      mergeButton().click();
      mergeButton().click();
    });
    expect(mergeButton()).toBeDisabled();
    expect(mergeButton()).toHaveTextContent('Merging...');
    await act(async () => answer.resolve(mergedAnswer('track_1', 'track_2')));
    expect(bridge.callsOf('merge_tracks')).toHaveLength(1);
  });

  it.each<[string, unknown, string]>([
    ['the native message', { EditError: 'Secondary track has no timestamps -- cannot overlay merge' }, 'Secondary track has no timestamps -- cannot overlay merge'],
    ['the id that was not found', { TrackNotFound: 'track_2' }, 'track_2'],
    ['a general text for another refusal', { IoError: 'disk' }, 'Merge failed'],
  ])('shows %s when the merge is refused and keeps the pair for another try', async (_, error, text) => {
    bridge.on('merge_tracks', () => {
      throw error;
    });
    const user = await previewed();
    await user.click(mergeButton());
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(useEditingStore.getState()).toMatchObject({ activeTool: 'merge', mergeSecondaryId: 'track_2', mergeType: 'Overlay' });
    expect(useEditingStore.getState().mergePreview).toBe(overlay);
    expect(useFileStore.getState().files).toHaveLength(3);
    await waitFor(() => expect(mergeButton()).toBeEnabled());
  });

  it('frees Merge again when the merge call does not get through', async () => {
    bridge.on('merge_tracks', () => {
      throw new Error('bridge gone');
    });
    const user = await previewed();
    await user.click(mergeButton());
    await waitFor(() => expect(mergeButton()).toBeEnabled());
    expect(document.querySelector('[data-sonner-toast]')).toBeNull();
    expect(useEditingStore.getState().mergeSecondaryId).toBe('track_2');
  });

  it('merges only the pair whose preview is shown, never one of another selected track', async () => {
    bridge.on('merge_tracks', ({ primaryId, secondaryId }) => mergedAnswer(primaryId as string, secondaryId as string));
    const user = await previewed();
    act(() => useFileStore.getState().selectFile('track_3'));
    expect(await screen.findByTestId('merge-prompt')).toBeInTheDocument();
    expect(screen.queryByTestId('merge-button')).toBeNull();
    expect(bridge.callsOf('merge_tracks')).toEqual([]);

    pairWith('track_2');
    await waitFor(() => expect(mergeButton()).toBeEnabled());
    await user.click(mergeButton());
    await screen.findByText('Tracks merged successfully');
    expect(bridge.callsOf('merge_tracks')).toEqual([{ primaryId: 'track_3', secondaryId: 'track_2', mergeType: 'Overlay' }]);
  });

  it('cancel forgets the pair and ends the tool without a command', async () => {
    const user = await previewed();
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(useEditingStore.getState()).toMatchObject({ activeTool: null, mergeSecondaryId: null, mergePreview: null, mergeType: null });
    expect(bridge.callsOf('merge_tracks')).toEqual([]);
  });
});
