import { act, renderHook, waitFor } from '@testing-library/react';
import { installFakeBridge } from '@/test/fakeBridge';
import { installStorePlugin } from '@/test/fakeStorePlugin';
import { readRecentList, type RecentFileEntry } from '@/lib/recentFiles';
import { useRecentFiles } from './useRecentFiles';

const FILE = 'recent-files.json';

function entry(n: number, at = n): RecentFileEntry {
  return { path: `/rides/${n}.gpx`, name: `Ride ${n}`, lastOpened: new Date(Date.UTC(2024, 0, 1, 0, at)).toISOString() };
}

function stored(files: ReturnType<typeof installStorePlugin>): RecentFileEntry[] {
  return (files.disk.get(FILE)?.recent ?? []) as RecentFileEntry[];
}

describe('readRecentList', () => {
  it('keeps only well-formed entries, at most ten, in order', () => {
    const good = Array.from({ length: 12 }, (_, i) => entry(i));
    expect(readRecentList([{ path: '/a.gpx', name: 'A' }, 'x', null, [1], ...good])).toEqual(good.slice(0, 10));
    expect(readRecentList({ recent: [] })).toEqual([]);
    expect(readRecentList(undefined)).toEqual([]);
  });
});

describe('useRecentFiles', () => {
  it('shows the stored list once loaded', async () => {
    const bridge = installFakeBridge();
    installStorePlugin(bridge, { [FILE]: { recent: [entry(2), entry(1)] } });
    const { result } = renderHook(() => useRecentFiles());
    expect(result.current.recentFiles).toEqual([]);
    await waitFor(() => expect(result.current.recentFiles.map((e) => e.name)).toEqual(['Ride 2', 'Ride 1']));
  });

  it('moves a path used again to the top and caps the list at ten', async () => {
    const bridge = installFakeBridge();
    const files = installStorePlugin(bridge);
    const { result } = renderHook(() => useRecentFiles());
    for (let n = 1; n <= 11; n++) await act(() => result.current.addRecent(entry(n)));
    expect(stored(files).map((e) => e.path)).toEqual(Array.from({ length: 10 }, (_, i) => `/rides/${11 - i}.gpx`));

    const again = entry(5, 99);
    await act(() => result.current.addRecent(again));
    const list = stored(files);
    expect(list).toHaveLength(10);
    expect(list[0]).toEqual(again);
    expect(list.filter((e) => e.path === again.path)).toHaveLength(1);
    expect(result.current.recentFiles).toEqual(list);
  });

  it('loses no entry when two imports finish together', async () => {
    const bridge = installFakeBridge();
    const files = installStorePlugin(bridge, { [FILE]: { recent: [entry(1)] } });
    const { result } = renderHook(() => useRecentFiles());
    await act(() => Promise.all([result.current.addRecent(entry(2)), result.current.addRecent(entry(3))]));
    expect(stored(files).map((e) => e.name)).toEqual(['Ride 3', 'Ride 2', 'Ride 1']);
  });

  it('replaces a stored value that is not a list and drops malformed entries on the next write', async () => {
    const bridge = installFakeBridge();
    const files = installStorePlugin(bridge, { [FILE]: { recent: 'broken' } });
    const { result } = renderHook(() => useRecentFiles());
    await act(() => result.current.addRecent(entry(1)));
    expect(stored(files)).toEqual([entry(1)]);

    files.disk.set(FILE, { recent: [{ path: '/x.gpx', name: 'X' }, entry(1)] });
    const second = renderHook(() => useRecentFiles());
    await act(() => second.result.current.addRecent(entry(2)));
    expect(stored(files)).toEqual([entry(2), entry(1)]);
  });

  it('swallows a failing store, keeps the shown list and tries the file again next time', async () => {
    const bridge = installFakeBridge();
    const files = installStorePlugin(bridge, { [FILE]: { recent: [entry(1)] } });
    const { result } = renderHook(() => useRecentFiles());
    await waitFor(() => expect(result.current.recentFiles).toHaveLength(1));

    files.failing.add('save');
    await act(() => result.current.addRecent(entry(2)));
    expect(result.current.recentFiles).toEqual([entry(1)]);

    files.failing.clear();
    await act(() => result.current.addRecent(entry(3)));
    expect(result.current.recentFiles.map((e) => e.name)).toEqual(['Ride 3', 'Ride 2', 'Ride 1']);
  });
});
