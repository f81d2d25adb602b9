import { configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { Toaster } from '@/components/ui/sonner';
import { i18n, i18nReady } from '@/i18n';
import type { EditResult, TrackSummary } from '@/lib/nativeCommands';
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { summary } from '@/test/records';
import { MetadataPopover } from './MetadataPopover';

configure({ asyncUtilTimeout: 5000 });

const START = '2024-05-01T08:30:42.500Z';

function edited(over: Partial<TrackSummary>): EditResult {
  return {
    summary: summary('track_1', { name: 'Morning', start_time: START, ...over }),
    undo_redo: { can_undo: true, can_redo: false, undo_description: 'Edit metadata', redo_description: null },
  };
}

function Connected() {
  const track = useFileStore((s) => s.files[0]);
  return <MetadataPopover summary={track} />;
}

async function openPopover(over: Partial<TrackSummary> = {}) {
  const bridge = installFakeBridge();
  useFileStore.setState({ files: [summary('track_1', { name: 'Morning', start_time: START, ...over })], selectedFileId: 'track_1' });
  const user = userEvent.setup();
  render(
    <I18nextProvider i18n={i18n}>
      <Connected />
      <Toaster />
    </I18nextProvider>,
  );
  await user.click(screen.getByTestId('metadata-button'));
  await screen.findByTestId('metadata-popover');
  return { bridge, user };
}

const sent = (bridge: FakeBridge) => bridge.callsOf('update_metadata');

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useEditingStore.getState().updateUndoState(false, false, null, null);
});

describe('MetadataPopover', { timeout: 20_000 }, () => {
  it('renames the track and takes in the answer', async () => {
    const { bridge, user } = await openPopover();
    bridge.on('update_metadata', ({ value }) => edited({ name: value as string }));
    const version = useFileStore.getState().dataVersion;
    await user.click(screen.getByTestId('metadata-name'));
    const input = screen.getByTestId('metadata-name-input');
    expect(input).toHaveFocus();
    await user.clear(input);
    await user.type(input, ' Evening ride {Enter}');
    await waitFor(() => expect(screen.getByTestId('metadata-name')).toHaveTextContent('Evening ride'));
    expect(sent(bridge)).toEqual([{ trackId: 'track_1', field: 'name', value: ' Evening ride ' }]);
    expect(useFileStore.getState().files[0].name).toBe(' Evening ride ');
    expect(useEditingStore.getState().undoDescription).toBe('Edit metadata');
    expect(useFileStore.getState().dataVersion).toBe(version + 1);
  });

  it('sends null for an emptied name and shows Untitled Activity', async () => {
    const { bridge, user } = await openPopover();
    bridge.on('update_metadata', () => edited({ name: null }));
    await user.click(screen.getByTestId('metadata-name'));
    await user.clear(screen.getByTestId('metadata-name-input'));
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.getByTestId('metadata-name')).toHaveTextContent('Untitled Activity'));
    expect(sent(bridge)).toEqual([{ trackId: 'track_1', field: 'name', value: null }]);
  });

  it.each([
    ['name', 'metadata-name'],
    ['description', 'metadata-description'],
    ['start time', 'metadata-date'],
  ])('leaves the track alone when the %s editor is left untouched', async (_, row) => {
    const { bridge, user } = await openPopover();
    await user.click(screen.getByTestId(row));
    expect(document.activeElement?.tagName).toBe('INPUT');
    // Leaving by focus loss, then again by Enter.
    fireEvent.blur(document.activeElement!);
    await waitFor(() => expect(screen.getByTestId(row)).toBeInTheDocument());
    await user.click(screen.getByTestId(row));
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    await waitFor(() => expect(screen.getByTestId(row)).toBeInTheDocument());
    expect(bridge.calls.filter((c) => c.cmd !== 'plugin:event|listen')).toEqual([]);
    expect(screen.queryByText('Enter a valid date and time.')).toBeNull();
  });

  it('sends a typed description and shows the error toast on an error answer', async () => {
    const { bridge, user } = await openPopover();
    bridge.on('update_metadata', () => {
      throw { EditError: 'no' };
    });
    await user.click(screen.getByTestId('metadata-description'));
    await user.type(screen.getByTestId('metadata-description-input'), 'Windy{Enter}');
    expect(await screen.findByText('Failed to update metadata')).toBeInTheDocument();
    expect(sent(bridge)).toEqual([{ trackId: 'track_1', field: 'description', value: 'Windy' }]);
    expect(screen.getByTestId('metadata-description')).toBeInTheDocument();
  });

  it('removes the description by its own button, one edit with a toast, and tells a refusal', async () => {
    const { bridge, user } = await openPopover();
    bridge.on('update_metadata', () => edited({}));
    const version = useFileStore.getState().dataVersion;
    await user.click(screen.getByRole('button', { name: 'Remove description' }));
    expect(await screen.findByText('Description removed')).toBeInTheDocument();
    expect(sent(bridge)).toEqual([{ trackId: 'track_1', field: 'description', value: null }]);
    expect(useEditingStore.getState()).toMatchObject({ undoDescription: 'Edit metadata' });
    expect(useFileStore.getState().dataVersion).toBe(version + 1);

    bridge.on('update_metadata', () => {
      throw { EditError: 'no' };
    });
    await user.click(screen.getByRole('button', { name: 'Remove description' }));
    expect(await screen.findByText('Failed to update metadata')).toBeInTheDocument();
    expect(sent(bridge)).toHaveLength(2);
  });

  it('refuses a begun date on a track without a start time, and closes an untouched one', async () => {
    const { bridge, user } = await openPopover({ start_time: null });
    await user.click(screen.getByTestId('metadata-date'));
    const input = screen.getByTestId('metadata-start-time-input') as HTMLInputElement;
    expect(input.value).toBe('');
    // A begun entry reads as the empty text too; only the input's own report tells it apart.
    Object.defineProperty(input, 'validity', { value: { ...input.validity, badInput: true } });
    fireEvent.blur(input);
    expect(await screen.findByText('Enter a valid date and time.')).toBeInTheDocument();
    expect(screen.getByTestId('metadata-start-time-input')).toBeInTheDocument();
    fireEvent.keyDown(input, { key: 'Escape' });
    await waitFor(() => expect(screen.getByTestId('metadata-date')).toHaveTextContent('--'));

    await user.click(screen.getByTestId('metadata-date'));
    fireEvent.blur(screen.getByTestId('metadata-start-time-input'));
    await waitFor(() => expect(screen.getByTestId('metadata-date')).toBeInTheDocument());
    expect(sent(bridge)).toEqual([]);
  });

  it('Escape closes an edited name without sending, and the blur after it commits nothing', async () => {
    const { bridge, user } = await openPopover();
    await user.click(screen.getByTestId('metadata-name'));
    const input = screen.getByTestId('metadata-name-input');
    await user.type(input, 'x');
    fireEvent.keyDown(input, { key: 'Escape' });
    fireEvent.blur(input);
    expect(screen.getByTestId('metadata-name')).toHaveTextContent('Morning');
    expect(sent(bridge)).toEqual([]);
  });

  it.each([
    // the track's type, the entry picked in the list, the type sent
    ['Ride', 'Hike', 'Hike'],
    ['Ride', 'Ride', 'nothing'],
    [null, 'Other', 'nothing'],
    [null, 'Run', 'Run'],
    ['gravel', 'Other', 'Other'],
  ])('type %s, picking %s in the list sends %s', async (type, pick, expected) => {
    const { bridge, user } = await openPopover({ activity_type: type });
    bridge.on('update_metadata', ({ value }) => edited({ activity_type: value as string }));
    await user.click(screen.getByTestId('metadata-type'));
    const selected = screen.getAllByRole('option').filter((o) => o.getAttribute('aria-selected') === 'true');
    const preselected = type === null ? 'Other' : type === 'gravel' ? null : type;
    expect(selected.map((o) => o.textContent)).toEqual(preselected === null ? [] : [preselected]);
    await user.click(screen.getByRole('option', { name: pick }));
    await waitFor(() => expect(screen.getByTestId('metadata-type')).toBeInTheDocument());
    expect(sent(bridge)).toEqual(expected === 'nothing' ? [] : [{ trackId: 'track_1', field: 'activity_type', value: expected }]);
  });

  it('shows the type failure toast and closes the list on an error answer', async () => {
    const { bridge, user } = await openPopover({ activity_type: 'Ride' });
    bridge.on('update_metadata', () => {
      throw { EditError: 'no' };
    });
    await user.click(screen.getByTestId('metadata-type'));
    await user.click(screen.getByRole('option', { name: 'Swim' }));
    expect(await screen.findByText('Failed to update activity type')).toBeInTheDocument();
    expect(screen.getByTestId('metadata-type')).toHaveTextContent('Ride');
  });

  it('sends a changed start time as UTC and refuses an impossible one', async () => {
    const { bridge, user } = await openPopover();
    bridge.on('update_metadata', ({ value }) => edited({ start_time: value as string }));
    await user.click(screen.getByTestId('metadata-date'));
    const input = screen.getByTestId('metadata-start-time-input') as HTMLInputElement;
    expect(input.value).toMatch(/^2024-05-01T\d{2}:30$/);

    fireEvent.change(input, { target: { value: '2024-02-30T10:00' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByText('Enter a valid date and time.')).toBeInTheDocument();
    expect(sent(bridge)).toEqual([]);

    fireEvent.change(input, { target: { value: '2024-06-02T07:15' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(screen.getByTestId('metadata-date')).toBeInTheDocument());
    expect(sent(bridge)).toEqual([{ trackId: 'track_1', field: 'start_time', value: new Date(2024, 5, 2, 7, 15).toISOString() }]);
  });

  it('shows the start time the track states for itself, before and after an edit that moves no point', async () => {
    // A file whose own time is 11 minutes before its first point; the native side answers an edit
    // with the first point's time unchanged.
    const first = new Date(2024, 5, 12, 10, 0, 42).toISOString();
    const own = new Date(2024, 5, 12, 9, 49, 30).toISOString();
    const { bridge, user } = await openPopover({ start_time: first, own_start_time: own });
    bridge.on('update_metadata', ({ value }) => edited({ start_time: first, own_start_time: value as string }));
    const row = () => screen.getByTestId('metadata-date');
    expect(row()).toHaveTextContent('Jun 12, 2024, 09:49 AM');
    await user.click(row());
    const input = screen.getByTestId('metadata-start-time-input') as HTMLInputElement;
    expect(input.value).toBe('2024-06-12T09:49');

    fireEvent.change(input, { target: { value: '2024-06-13T09:49' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(row()).toHaveTextContent('Jun 13, 2024, 09:49 AM'));
    expect(sent(bridge)).toEqual([
      { trackId: 'track_1', field: 'start_time', value: new Date(2024, 5, 13, 9, 49).toISOString() },
    ]);
  });

  it('keeps the start-time editor open for another try when the call fails', async () => {
    const { bridge, user } = await openPopover();
    const transport = new Error('gone');
    bridge.on('update_metadata', () => Promise.reject(transport));
    await user.click(screen.getByTestId('metadata-date'));
    const input = screen.getByTestId('metadata-start-time-input');
    fireEvent.change(input, { target: { value: '2024-06-02T07:15' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByText('Failed to update start time')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByTestId('metadata-start-time-input')).not.toBeDisabled());
  });

  it('shifts the timestamps by the whole seconds typed, and sends nothing for 0', async () => {
    const { bridge, user } = await openPopover();
    bridge.on('shift_timestamps', () => edited({}));
    const field = screen.getByTestId('metadata-shift-input');
    const apply = screen.getByTestId('metadata-shift-apply');
    expect(apply).toBeDisabled();
    await user.type(field, '0');
    expect(apply).toBeDisabled();
    await user.keyboard('{Enter}');
    await user.clear(field);
    await user.type(field, '-3600');
    await user.click(apply);
    expect(await screen.findByText('Shifted timestamps by -3600 seconds')).toBeInTheDocument();
    expect(bridge.callsOf('shift_timestamps')).toEqual([{ trackId: 'track_1', offsetSeconds: -3600 }]);
    expect(field).toHaveValue(null);
  });

  it('keeps the shift text when the shift fails', async () => {
    const { bridge, user } = await openPopover();
    bridge.on('shift_timestamps', () => {
      throw { EditError: 'no timestamps' };
    });
    await user.type(screen.getByTestId('metadata-shift-input'), '90');
    await user.click(screen.getByTestId('metadata-shift-apply'));
    expect(await screen.findByText('Failed to shift timestamps')).toBeInTheDocument();
    expect(screen.getByTestId('metadata-shift-input')).toHaveValue(90);
  });

  it('shows the counts, the channels and the shortened path', async () => {
    await openPopover({
      point_count: 12345,
      segment_count: 2,
      has_heart_rate: true,
      activity_type: 'gravel',
      source_path: `/home/rider/${'very-long-folder/'.repeat(5)}ride.gpx`,
    });
    expect(screen.getByTestId('metadata-points')).toHaveTextContent((12345).toLocaleString());
    expect(screen.getByTestId('metadata-segments')).toHaveTextContent('2');
    expect(screen.getByTestId('channel-heart_rate')).toHaveAttribute('data-present', 'true');
    expect(screen.getByTestId('channel-power')).toHaveAttribute('data-present', 'false');
    expect(screen.getByTestId('metadata-type')).toHaveTextContent('Unknown');
    const path = screen.getByTestId('metadata-source-path');
    expect(path.textContent?.startsWith('.../')).toBe(true);
    expect(path).toHaveAttribute('title', expect.stringContaining('/home/rider/'));
  });
});
