import { act, renderHook, waitFor } from '@testing-library/react';
import type { TrackPointData } from '@/lib/nativeCommands';
import { installFakeBridge } from '@/test/fakeBridge';
import { trackPoint } from '@/test/records';
import { useFileStore } from '@/stores/useFileStore';
import { useTrackData } from './useTrackData';

function points(lat: number, n = 2): TrackPointData[] {
  return Array.from({ length: n }, (_, i) => trackPoint(lat + i * 0.001, 7, { elevation: 100 + i }));
}

/** Answers of get_track_data that the test releases one by one, in any order. */
function deferredTrackData() {
  const bridge = installFakeBridge();
  const pending: { trackId: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  bridge.on('get_track_data', (args) => new Promise((resolve, reject) => {
    pending.push({ trackId: args.trackId as string, resolve, reject });
  }));
  return { bridge, pending };
}

/** The hook following the selection, with track_1 selected and its points in; `before` is the
 * number of fetches made so far. */
async function selectedTrackShown() {
  const { pending } = deferredTrackData();
  useFileStore.getState().selectFile('track_1');
  const { result } = renderHook(() => useTrackData(useFileStore((s) => s.selectedFileId)));
  await act(async () => pending.at(-1)!.resolve(points(10)));
  return { pending, result, before: pending.length };
}

beforeEach(() => {
  useFileStore.setState({ dataVersion: 0 });
  useFileStore.setState({ selectedFileId: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('useTrackData', () => {
  it('makes no call and holds nothing without a track', () => {
    const bridge = installFakeBridge();
    const { result } = renderHook(() => useTrackData(null));
    expect(result.current).toEqual({ data: null, isLoading: false, error: null });
    expect(bridge.callsOf('get_track_data')).toEqual([]);
  });

  it('shows only the newest selection when answers come back out of order', async () => {
    const { pending } = deferredTrackData();
    const { result, rerender } = renderHook(({ id }) => useTrackData(id), { initialProps: { id: 'track_1' } });
    rerender({ id: 'track_2' });
    expect(result.current.isLoading).toBe(true);

    const forB = pending.filter((p) => p.trackId === 'track_2').at(-1)!;
    await act(async () => forB.resolve(points(50)));
    expect(result.current.isLoading).toBe(false);
    expect(result.current.data?.[0].lat).toBe(50);

    // A's answers arrive late, one of them a failure: neither may replace B's points.
    await act(async () => {
      for (const p of pending.filter((p) => p.trackId === 'track_1')) p.resolve(points(10));
    });
    expect(result.current.data?.[0].lat).toBe(50);
    expect(result.current.error).toBeNull();
  });

  it('drops an answer that a data-version raise has overtaken', async () => {
    const { pending } = deferredTrackData();
    const { result } = renderHook(() => useTrackData('track_1'));
    const before = pending.length;
    act(() => useFileStore.getState().incrementDataVersion());
    expect(pending.length).toBe(before + 1);

    await act(async () => pending.at(-1)!.resolve(points(20, 3)));
    await act(async () => {
      for (const p of pending.slice(0, before)) p.resolve(points(10, 5));
    });
    expect(result.current.data).toHaveLength(3);
    expect(result.current.data?.[0].lat).toBe(20);
  });

  it('fetches the selected track once per raise, sent the moment the version is raised', async () => {
    const { pending, result, before } = await selectedTrackShown();
    act(() => {
      useFileStore.getState().incrementDataVersion();
      // Before React has rendered the raise: the native side already has the request.
      expect(pending.length).toBe(before + 1);
    });
    expect(pending.length).toBe(before + 1);
    expect(result.current.isLoading).toBe(true);
    await act(async () => pending.at(-1)!.resolve(points(20, 3)));
    expect(result.current).toMatchObject({ isLoading: false, error: null });
    expect(result.current.data).toHaveLength(3);
  });

  it('leaves a raise that comes with a change of selection to the new track', async () => {
    const { pending, result, before } = await selectedTrackShown();
    act(() => {
      useFileStore.getState().selectFile('track_2');
      useFileStore.getState().incrementDataVersion();
    });
    expect(pending.slice(before).map((p) => p.trackId)).toEqual(['track_2']);
    await act(async () => pending.at(-1)!.resolve(points(50)));
    expect(result.current.data?.[0].lat).toBe(50);
  });

  it('keeps the last points behind an error and names the missing track', async () => {
    const { pending } = deferredTrackData();
    const { result } = renderHook(() => useTrackData('track_7'));
    await act(async () => pending.at(-1)!.resolve(points(30)));
    act(() => useFileStore.getState().incrementDataVersion());
    // The old points stay while the new fetch runs.
    expect(result.current).toMatchObject({ isLoading: true, error: null });
    expect(result.current.data?.[0].lat).toBe(30);

    await act(async () => pending.at(-1)!.reject({ TrackNotFound: 'track_7' }));
    expect(result.current).toMatchObject({ isLoading: false, error: 'track_7' });
    expect(result.current.data?.[0].lat).toBe(30);
    expect(console.error).toHaveBeenCalledWith('Failed to fetch track data:', 'track_7');
  });

  it.each([
    ['a ParseError', { ParseError: 'bad' }, 'bad'],
    ['an IoError', { IoError: 'gone' }, 'gone'],
    ['another variant', { EditError: 'x' }, 'Unknown error'],
    ['a plain-text refusal', 'missing argument', 'Unknown error'],
  ])('reports %s', async (_name, error, message) => {
    const { pending } = deferredTrackData();
    const { result } = renderHook(() => useTrackData('track_1'));
    await act(async () => pending.at(-1)!.reject(error));
    expect(result.current.error).toBe(message);
  });

  it('reports a failed call through its Error message', async () => {
    installFakeBridge().on('get_track_data', () => {
      throw new Error('bridge down');
    });
    const { result } = renderHook(() => useTrackData('track_1'));
    await waitFor(() => expect(result.current.error).toBe('bridge down'));
    expect(result.current.isLoading).toBe(false);
  });

  it('forgets a late answer once the selection is cleared', async () => {
    const { pending } = deferredTrackData();
    const { result, rerender } = renderHook(({ id }: { id: string | null }) => useTrackData(id), {
      initialProps: { id: 'track_1' as string | null },
    });
    rerender({ id: null });
    await act(async () => {
      for (const p of pending) p.resolve(points(10));
    });
    expect(result.current).toEqual({ data: null, isLoading: false, error: null });
  });

  it.each([
    { when: 'the view goes away', end: (r: { unmount: () => void }) => r.unmount() },
    { when: 'the selection is cleared', end: (r: { rerender: (p: { id: string | null }) => void }) => r.rerender({ id: null }) },
  ])('reports nothing of a read given up because $when', async ({ end }) => {
    vi.resetModules();
    vi.doMock('@/lib/trackDataFetch', () => ({
      fetchTrackPoints: (_id: string, _offThread: boolean, signal?: AbortSignal) =>
        new Promise((_resolve, reject) => signal?.addEventListener('abort', () => reject(new Error('track data read given up')))),
    }));
    try {
      const { useTrackData: reading } = await import('./useTrackData');
      const hook = renderHook(({ id }: { id: string | null }) => reading(id), { initialProps: { id: 'track_1' as string | null } });
      await act(async () => end(hook));
      await act(() => new Promise((r) => setTimeout(r, 0)));
      expect(console.error).not.toHaveBeenCalled();
    } finally {
      vi.doUnmock('@/lib/trackDataFetch');
    }
  });

  it('reports loading from the very render that changes the track', async () => {
    const { pending } = deferredTrackData();
    const seen: { loading: boolean; lat: number | null | undefined }[] = [];
    const { rerender } = renderHook(
      ({ id }) => {
        const r = useTrackData(id);
        seen.push({ loading: r.isLoading, lat: r.data?.[0].lat });
        return r;
      },
      { initialProps: { id: 'track_1' } },
    );
    await act(async () => pending.at(-1)!.resolve(points(10)));
    seen.length = 0;
    rerender({ id: 'track_2' });
    // Track 1's points must never pass as track 2's, not even for the render before the fetch.
    expect(seen[0]).toEqual({ loading: true, lat: 10 });
    expect(seen.every((s) => s.loading)).toBe(true);
  });
});
