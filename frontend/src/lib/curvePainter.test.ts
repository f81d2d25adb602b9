import type { CurvePaintMessage, CurvePicture } from './curvePaint';

/** A worker that keeps what it is told and answers when the test says. */
class FakeWorker {
  static all: FakeWorker[] = [];
  static failToStart = false;
  messages: CurvePaintMessage[] = [];
  transfers: Transferable[][] = [];
  terminated = false;
  onmessage: ((e: { data: { seq: number } }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    if (FakeWorker.failToStart) throw new Error('no workers here');
    FakeWorker.all.push(this);
  }
  postMessage(message: CurvePaintMessage, transfer: Transferable[] = []) {
    this.messages.push(message);
    this.transfers.push(transfer);
  }
  terminate() {
    this.terminated = true;
  }
  paintedUpTo(seq: number) {
    this.onmessage?.({ data: { seq } });
  }
  kinds() {
    return this.messages.map((m) => m.kind);
  }
}

class FakeOffscreen {}

function canvas(): HTMLCanvasElement {
  const element = document.createElement('canvas');
  element.transferControlToOffscreen = () => new FakeOffscreen() as unknown as OffscreenCanvas;
  return element;
}

const picture: CurvePicture = {
  xs: new Float64Array([0, 10]),
  ys: new Float64Array([5, 6]),
  base: 20,
  top: 5,
  bottom: 20,
  color: '#3b82f6',
  width: 100,
  height: 50,
  ratio: 1,
};

async function painterModule() {
  vi.resetModules();
  return import('./curvePainter');
}

const settled = async (p: Promise<void>) => {
  let done = false;
  void p.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
};

beforeEach(() => {
  FakeWorker.all = [];
  FakeWorker.failToStart = false;
  vi.stubGlobal('Worker', FakeWorker);
  vi.stubGlobal('OffscreenCanvas', FakeOffscreen);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('offThreadCurve', () => {
  it('hands each canvas over once to one painter, and tells each paint done once the painter has painted up to it', async () => {
    const { offThreadCurve, handedOver } = await painterModule();
    const [one, two] = [canvas(), canvas()];
    const a = offThreadCurve(one, () => {})!;
    const b = offThreadCurve(two, () => {})!;
    expect(FakeWorker.all).toHaveLength(1);
    const worker = FakeWorker.all[0];
    expect(worker.kinds()).toEqual(['adopt', 'adopt']);
    expect(worker.transfers[0]).toHaveLength(1);
    expect(handedOver(one)).toBe(true);
    // The same canvas again: it is the painter's already.
    expect(offThreadCurve(one, () => {})).toBeNull();

    const first = a.paint(picture);
    const second = b.paint(picture);
    const third = a.paint(picture);
    const seqs = worker.messages.flatMap((m) => (m.kind === 'paint' ? [m.seq] : []));
    worker.paintedUpTo(seqs[1]);
    expect([await settled(first), await settled(second), await settled(third)]).toEqual([true, true, false]);
    worker.paintedUpTo(seqs[2]);
    expect(await settled(third)).toBe(true);
  });

  it('ends the painter a while after its last canvas is let go, and starts it again for a new one', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { offThreadCurve } = await painterModule();
    const a = offThreadCurve(canvas(), () => {})!;
    const b = offThreadCurve(canvas(), () => {})!;
    const worker = FakeWorker.all[0];
    const pending = a.paint(picture);
    a.release();
    a.release();
    vi.advanceTimersByTime(60_000);
    expect(worker.terminated).toBe(false);
    b.release();
    expect(worker.kinds().filter((k) => k === 'release')).toHaveLength(2);
    vi.advanceTimersByTime(60_000);
    expect(worker.terminated).toBe(true);
    // Nothing waits forever on a painter that is gone.
    expect(await settled(pending)).toBe(true);
    expect(offThreadCurve(canvas(), () => {})).not.toBeNull();
    expect(FakeWorker.all).toHaveLength(2);
  });

  it('loses every canvas with a failed painter, and paints on the page from then on', async () => {
    const { offThreadCurve } = await painterModule();
    const lost = [vi.fn(), vi.fn()];
    const a = offThreadCurve(canvas(), lost[0])!;
    offThreadCurve(canvas(), lost[1]);
    const pending = a.paint(picture);
    FakeWorker.all[0].onerror!();
    expect(lost.map((f) => f.mock.calls.length)).toEqual([1, 1]);
    expect(await settled(pending)).toBe(true);
    expect(await settled(a.paint(picture))).toBe(true);
    expect(offThreadCurve(canvas(), () => {})).toBeNull();
  });

  it.each([
    ['no worker can start', () => (FakeWorker.failToStart = true)],
    ['no canvas can be handed over', () => vi.stubGlobal('OffscreenCanvas', undefined)],
  ])('leaves the canvas to the page where %s', async (_, setup) => {
    setup();
    const { offThreadCurve, handedOver } = await painterModule();
    const element = canvas();
    expect(offThreadCurve(element, () => {})).toBeNull();
    expect(handedOver(element)).toBe(false);
  });
});
