import type { TrackPointData } from './nativeCommands';
import type { TrackPointSource } from './trackDataFetch';
import { TrackPartsDesk, type TrackPartsRequest } from './trackPartsMessages';
import { toTrackViewPoints, viewPointsOfColumns } from './trackViewPoints';
import { installFakeBridge, type Handler } from '@/test/fakeBridge';
import { trackPoint } from '@/test/records';

/** The worker run in the page's own thread, one message a task, as a worker's answers come. */
class FakeWorker {
  static failing = false;
  static made = 0;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  private readonly desk = new TrackPartsDesk();

  constructor() {
    FakeWorker.made++;
  }

  postMessage(message: TrackPartsRequest): void {
    setTimeout(() => {
      if (FakeWorker.failing) {
        this.onerror?.();
        return;
      }
      const answer = this.desk.take(message);
      if (answer) this.onmessage?.({ data: answer.response });
    }, 0);
  }

  terminate(): void {}
}

const ride: TrackPointData[] = [
  trackPoint(47.1, 8.5, { elevation: 400, heart_rate: 120 }),
  trackPoint(47.1005, 8.5004, { elevation: 402.5, heart_rate: null }),
  trackPoint(Number.NaN, 8.5011, { elevation: 401, power: 210 }),
];

async function viewPoints(source: TrackPointSource) {
  return 'points' in source ? toTrackViewPoints(source.points) : viewPointsOfColumns(source.columns);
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

async function freshFetch() {
  vi.resetModules();
  return (await import('./trackDataFetch')).fetchTrackPoints;
}

beforeEach(() => {
  FakeWorker.failing = false;
  FakeWorker.made = 0;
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
    installFakeBridge();
    const api = window.__KESTRIMONDAL__!;
    Object.defineProperty(window, '__KESTRIMONDAL__', {
      value: {
        ...api,
        invokeParts: async (_cmd: string, _args: unknown, onPart: (b: Uint8Array) => void) => {
          for (const p of parts) onPart(new TextEncoder().encode(p));
          return reply;
        },
      },
      configurable: true,
    });
    const fetchTrackPoints = await freshFetch();
    expect(await outcome(fetchTrackPoints('track_1', true))).toEqual({ answer: { thrown: 'malformed IPC reply' }, columns: false });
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
