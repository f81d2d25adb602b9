import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '@/test/fakeBridge';
import { appInfo, commands } from './bindings';

describe('commands', () => {
  it('answers a resolved call with status ok and the value as it came', async () => {
    const fake = installFakeBridge();
    fake.on('list_files', () => []);
    fake.on('close_file', () => null);
    fake.on('migrate_direct_data', () => 0);
    await expect(commands.listFiles()).resolves.toEqual({ status: 'ok', data: [] });
    await expect(commands.closeFile('track_9')).resolves.toEqual({ status: 'ok', data: null });
    await expect(commands.migrateDirectData()).resolves.toEqual({ status: 'ok', data: 0 });
    // No arguments: the command name alone; otherwise exactly the native keys, in order.
    expect(fake.calls).toEqual([
      { cmd: 'list_files', args: undefined },
      { cmd: 'close_file', args: { trackId: 'track_9' } },
      { cmd: 'migrate_direct_data', args: undefined },
    ]);
  });

  it('passes the parameters through unchanged under their keys', async () => {
    const fake = installFakeBridge();
    fake.on('remove_points', () => ({}));
    fake.on('update_metadata', () => ({}));
    fake.on('merge_tracks', () => ({}));
    const indices = [3, 1, 2];
    await commands.removePoints('track_1', indices);
    await commands.updateMetadata('track_1', 'description', null);
    await commands.mergeTracks('track_1', 'track_2', 'Overlay');
    expect(fake.calls[0].args?.indices).toBe(indices);
    expect(Object.entries(fake.calls[1].args ?? {})).toEqual([
      ['trackId', 'track_1'],
      ['field', 'description'],
      ['value', null],
    ]);
    expect(fake.calls[2].args).toEqual({ primaryId: 'track_1', secondaryId: 'track_2', mergeType: 'Overlay' });
  });

  it("answers a command's AppError and the shell's plain-text refusal with status error", async () => {
    const fake = installFakeBridge();
    fake.on('undo_merge', () => {
      throw { EditError: 'No pending merge operation to undo' };
    });
    const refusal = 'invalid args `trackId` for command `get_track_data`: missing';
    fake.on('get_track_data', () => {
      throw refusal;
    });
    await expect(commands.undoMerge()).resolves.toEqual({
      status: 'error',
      error: { EditError: 'No pending merge operation to undo' },
    });
    await expect(commands.getTrackData(undefined as unknown as string)).resolves.toEqual({
      status: 'error',
      error: refusal,
    });
  });

  it('throws an Error of the call mechanism itself on, unchanged', async () => {
    const fake = installFakeBridge();
    const broken = new TypeError('the message channel closed');
    fake.on('import_file', () => {
      throw broken;
    });
    await expect(commands.importFile('/tracks/a.gpx')).rejects.toBe(broken);
  });

  it('throws when there is no bridge at all', async () => {
    await expect(commands.listFiles()).rejects.toBeInstanceOf(Error);
  });

  it('resolves the two immediate commands with the boolean itself and lets a rejection through', async () => {
    const fake = installFakeBridge();
    let claimed = false;
    fake.on('claim_analytics_launch', () => {
      const first = !claimed;
      claimed = true;
      return first;
    });
    fake.on('self_updates_enabled', () => {
      throw 'refused';
    });
    await expect(commands.claimAnalyticsLaunch()).resolves.toBe(true);
    await expect(commands.claimAnalyticsLaunch()).resolves.toBe(false);
    await expect(commands.selfUpdatesEnabled()).rejects.toBe('refused');
  });

  it('lists one method per command, in the native order', () => {
    expect(Object.keys(commands)).toEqual([
      'claimAnalyticsLaunch', 'selfUpdatesEnabled', 'migrateDirectData', 'importFile', 'exportFile', 'listFiles',
      'closeFile', 'getTrackData', 'trimTrack', 'cropTrack', 'splitTrack', 'detectSpikes', 'removePoints',
      'updateMetadata', 'shiftTimestamps', 'undoEdit', 'redoEdit', 'getUndoRedoState', 'undoSplit', 'previewMerge',
      'mergeTracks', 'undoMerge',
    ]);
    expect(appInfo).toEqual({ version: '1.1.1' });
  });
});
