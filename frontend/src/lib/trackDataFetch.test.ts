import type { TrackPointData } from './nativeCommands';
import type { TrackPointSource } from './trackDataFetch';
import type { TrackPartMessage, TrackPartReadMessage } from './trackPartsMessages';
import { readPart } from './trackPartsReader';
import { toTrackViewPoints, viewPointsOfColumns } from './trackViewPoints';
import { installFakeBridge, type Handler } from '@/test/fakeBridge';
import { trackPoint } from '@/test/records';

/** A worker run in the page's own thread, one part a task, as a worker's answers come. */
class FakeWorker {
  static failing = false;
  static made = 0;
  /** How long the worker takes over the part `index`, in milliseconds. */
  static delay = (_index: number) => 0;
  onmessage: ((event: { data: TrackPartReadMessage }) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;

  constructor() {
    FakeWorker.made++;
  }

  postMessage({ index, bytes }: TrackPartMessage): void {
    setTimeout(() => {
      if (FakeWorker.failing) this.onerror?.();
      else this.onmessage?.({ data: { index, reading: readPart(new Uint8Array(bytes)) } });
    }, FakeWorker.delay(index));
  }

  static ended = 0;

  terminate(): void {
    FakeWorker.ended++;
  }
}

const ride: TrackPointData[] = [
  trackPoint(47.1, 8.5, { elevation: 400, heart_rate: 120 }),
  trackPoint(47.1005, 8.5004, { elevation: 402.5, heart_rate: null }),
  trackPoint(Number.NaN, 8.5011, { elevation: 401, power: 210 }),
];

async function viewPoints(source: TrackPointSource) {
  return 'points' in source ? toTrackViewPoints(source.points) : Array.from(await viewPointsOfColumns(source.columns));
}

type Fetched = Awaited<ReturnType<typeof import('./trackDataFetch').fetchTrackPoints>>;

/** What a fetch amounts to, read the same way whichever path it took, and whether it came as columns. */
function outcome(fetched: Promise<Fetched>): Promise<{ answer: unknown; columns: boolean }> {
  return fetched.then(
    async (r) =>
      r.status === 'ok' ? { answer: { points: await viewPoints(r.data) }, columns: 'columns' in r.data } : { answer: r, columns: false },
    (e: unknown) => ({ answer: { thrown: e instanceof Error ? e.message : e }, columns: false }),
  );
}

/** A bridge whose every reply is the given parts, `gap` milliseconds apart, with the given outcome. */
function replyInParts(parts: string[], reply: { ok: boolean; joined: boolean }, gap = 0) {
  installFakeBridge();
  const api = window.__KESTRIMONDAL__!;
  Object.defineProperty(window, '__KESTRIMONDAL__', {
    value: {
      ...api,
      invokeParts: async (_cmd: string, _args: unknown, onPart: (b: Uint8Array) => void) => {
        for (const [i, p] of parts.entries()) {
          if (i > 0 && gap > 0) await new Promise((r) => setTimeout(r, gap));
          onPart(new TextEncoder().encode(p));
        }
        return reply;
      },
    },
    configurable: true,
  });
}

async function freshFetch() {
  vi.resetModules();
  return (await import('./trackDataFetch')).fetchTrackPoints;
}

beforeEach(() => {
  FakeWorker.failing = false;
  FakeWorker.made = 0;
  FakeWorker.delay = () => 0;
  FakeWorker.ended = 0;
  vi.stubGlobal('Worker', FakeWorker);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('fetchTrackPoints', () => {
  it.each<{ name: string; handler: Handler; expected: unknown }>([
    { name: 'points', handler: () => JSON.parse(JSON.stringify(ride)), expected: { points: toTrackViewPoints(JSON.parse(JSON.stringify(ride))) } },
    { name: 'no points', handler: () => [], expected: { points: [] } },
    {
      name: 'a command error',
      handler: () => {
        throw { TrackNotFound: 'track_1' };
      },
      expected: { status: 'error', error: { TrackNotFound: 'track_1' } },
    },
    {
      name: 'a refusal',
      handler: () => {
        throw 'Command refusal not allowed by ACL';
      },
      expected: { status: 'error', error: 'Command refusal not allowed by ACL' },
    },
    { name: 'a failed transport', handler: () => Promise.reject(new Error('IPC reply lost')), expected: { thrown: 'IPC reply lost' } },
  ])('answers $name off the page thread as on it', async ({ handler, expected }) => {
    installFakeBridge().on('get_track_data', handler);
    const fetchTrackPoints = await freshFetch();
    const off = await outcome(fetchTrackPoints('track_1', true));
    const on = await outcome(fetchTrackPoints('track_1', false));
    expect(on.answer).toEqual(expected);
    expect(off.answer).toEqual(on.answer);
    // Only the off-thread read of a value comes as columns.
    expect([off.columns, on.columns]).toEqual(['points' in (expected as object), false]);
  });

  it.each([
    { name: 'a part that is no JSON', parts: ['[1,'], reply: { ok: true, joined: false } },
    { name: 'a value that is no list', parts: ['{"lat":1}'], reply: { ok: true, joined: false } },
  ])('rejects $name with an Error', async ({ parts, reply }) => {
    replyInParts(parts, reply);
    const fetchTrackPoints = await freshFetch();
    expect(await outcome(fetchTrackPoints('track_1', true))).toEqual({ answer: { thrown: 'malformed IPC reply' }, columns: false });
  });

  it('deals the parts of a long reply to several workers and joins what they read in order', async () => {
    const long: TrackPointData[] = Array.from({ length: 9 }, (_, i) => trackPoint(47 + i * 0.001, 8 + (i % 3) * 0.001, { power: i }));
    long[4] = { ...long[4], lat: null };
    const cuts = [0, 2, 3, 7, 9];
    replyInParts(
      cuts.slice(1).map((end, k) => JSON.stringify(long.slice(cuts[k], end))),
      { ok: true, joined: true },
    );
    vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
    // The later parts are read first.
    FakeWorker.delay = (index) => 40 - index * 10;
    const fetchTrackPoints = await freshFetch();
    expect(await outcome(fetchTrackPoints('track_1', true))).toEqual({ answer: { points: toTrackViewPoints(JSON.parse(JSON.stringify(long))) }, columns: true });
    expect(FakeWorker.made).toBe(3);
  });

  it.each([
    { when: 'while its parts are still being read', gap: 0, made: 3 },
    { when: 'before the rest of its parts arrive', gap: 30, made: 1 },
  ])('ends the workers of a read given up $when, and starts none after', async ({ gap, made }) => {
    replyInParts(['[]', '[]', '[]'], { ok: true, joined: true }, gap);
    vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
    FakeWorker.delay = () => 50;
    const fetchTrackPoints = await freshFetch();
    const controller = new AbortController();
    const fetched = outcome(fetchTrackPoints('track_1', true, controller.signal));
    await new Promise((r) => setTimeout(r, 10));
    controller.abort();
    expect((await fetched).answer).toHaveProperty('thrown');
    expect([FakeWorker.made, FakeWorker.ended]).toEqual([made, made]);
  });

  it('reads on the page thread, once and from then on, when the worker fails', async () => {
    const bridge = installFakeBridge();
    bridge.on('get_track_data', () => JSON.parse(JSON.stringify(ride)));
    FakeWorker.failing = true;
    const fetchTrackPoints = await freshFetch();
    const expected = { answer: { points: toTrackViewPoints(JSON.parse(JSON.stringify(ride))) }, columns: false };
    expect(await outcome(fetchTrackPoints('track_1', true))).toEqual(expected);
    expect(await outcome(fetchTrackPoints('track_1', true))).toEqual(expected);
    expect([FakeWorker.made, bridge.callsOf('get_track_data').length]).toEqual([1, 3]);
  });
});
