import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { analytics } from './analytics';
import { commands } from './nativeCommands';
import { isTrackBusy, trackOperation } from './trackOperation';

let bridge: FakeBridge;
let sent: unknown[][];

beforeEach(() => {
  bridge = installFakeBridge();
  sent = [];
  vi.spyOn(analytics, 'track').mockImplementation((...args: unknown[]) => {
    sent.push(args);
    return Promise.resolve();
  });
});

afterEach(() => vi.restoreAllMocks());

/** A command whose answer the test releases by hand. */
function held(cmd: string) {
  let release!: (value: unknown) => void;
  bridge.on(cmd, () => new Promise((r) => (release = r)));
  return (value: unknown) => release(value);
}

describe('trackOperation', () => {
  it('hands back the result and reports the outcome of each of the three ways a call ends', async () => {
    bridge.on('undo_edit', () => ({ summary: null, undo_redo: null }));
    await expect(trackOperation('undo', () => commands.undoEdit('t1'))).resolves.toEqual({
      status: 'ok',
      data: { summary: null, undo_redo: null },
    });

    bridge.on('redo_edit', () => {
      throw { EditError: 'Nothing to redo' };
    });
    await expect(trackOperation('redo', () => commands.redoEdit('t1'))).resolves.toEqual({
      status: 'error',
      error: { EditError: 'Nothing to redo' },
    });

    const lost = new Error('IPC bridge unavailable');
    await expect(trackOperation('crop', () => Promise.reject(lost))).rejects.toBe(lost);

    expect(sent).toEqual([
      ['desktop_operation_completed', { operation: 'undo' }],
      ['desktop_operation_failed', { operation: 'redo', reason: 'command_failed' }],
      ['desktop_operation_failed', { operation: 'crop', reason: 'invoke_failed' }],
    ]);
  });

  it('is not held up or failed by analytics that throw', async () => {
    vi.mocked(analytics.track).mockImplementation(() => {
      throw new Error('analytics broke');
    });
    bridge.on('undo_merge', () => []);
    await expect(trackOperation('undo_merge', () => commands.undoMerge())).resolves.toEqual({ status: 'ok', data: [] });
  });

  it('ignores a second guarded request for a track until the first has its answer', async () => {
    const answer = held('remove_points');
    const first = trackOperation('remove_points', () => commands.removePoints('t1', [2, 5]), ['t1']);
    const second = trackOperation('remove_points', () => commands.removePoints('t1', [2, 5]), ['t1']);
    expect(isTrackBusy('t1')).toBe(true);
    await expect(second).resolves.toBeNull();
    expect(bridge.callsOf('remove_points')).toHaveLength(1);

    answer({ summary: null, undo_redo: null });
    await expect(first).resolves.toMatchObject({ status: 'ok' });
    expect(isTrackBusy('t1')).toBe(false);

    bridge.on('remove_points', () => ({ summary: null, undo_redo: null }));
    await trackOperation('remove_points', () => commands.removePoints('t1', [2]), ['t1']);
    expect(bridge.callsOf('remove_points')).toHaveLength(2);
  });

  it('guards each track on its own, every track of a pair at once, and frees them after a failure', async () => {
    const answer = held('merge_tracks');
    const merge = trackOperation('merge', () => commands.mergeTracks('a', 'b', 'Sequential'), ['a', 'b']);
    bridge.on('undo_edit', () => ({}));
    await expect(trackOperation('undo', () => commands.undoEdit('b'), ['b'])).resolves.toBeNull();
    await expect(trackOperation('undo', () => commands.undoEdit('c'), ['c'])).resolves.toMatchObject({ status: 'ok' });
    // Unguarded calls are never held back.
    await expect(trackOperation('undo', () => commands.undoEdit('a'))).resolves.toMatchObject({ status: 'ok' });

    answer(Promise.reject(new Error('connection lost')));
    await expect(merge).rejects.toThrow('connection lost');
    expect(isTrackBusy('a') || isTrackBusy('b')).toBe(false);
  });

  it('has the claim released by the time the caller sees the answer', async () => {
    bridge.on('trim_track', () => ({}));
    const seen = await trackOperation('trim', () => commands.trimTrack('t1', 3, true), ['t1']).then(() =>
      isTrackBusy('t1'),
    );
    expect(seen).toBe(false);
  });
});
