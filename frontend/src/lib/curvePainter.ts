import type { CurvePaintedMessage, CurvePaintMessage, CurvePicture } from './curvePaint';

/** A chart's canvas handed over to the curve painter, a worker that paints its pictures. */
export interface OffThreadCurve {
  /** Hands `picture` over; resolves once it is on the canvas, or once the canvas or the painter is gone. */
  paint(picture: CurvePicture): Promise<void>;
  /** Lets the canvas go. */
  release(): void;
}

// How long the painter outlives its last canvas: the next track's charts, or the first track's
// after the start's hidden drawing, find it started.
const LINGER_MS = 10_000;

let worker: Worker | null = null;
let failed = false;
let lastId = 0;
let lastSeq = 0;
let linger = 0;
/** Each canvas handed over, by id, with what is to be done should the painter fail. */
const adopted = new Map<number, () => void>();
/** Canvases handed over once: a canvas cannot be handed over twice, nor painted on the page's thread after. */
const spent = new WeakSet<HTMLCanvasElement>();
/** Paints not yet on their canvas, in the order posted: the painter paints them in that order. */
const waiting: { seq: number; resolve: () => void }[] = [];

function settle(upTo: number): void {
  while (waiting.length > 0 && waiting[0].seq <= upTo) waiting.shift()!.resolve();
}

function end(): void {
  worker?.terminate();
  worker = null;
  settle(Infinity);
}

/** The painter failed: every canvas handed over is lost with it, and none is handed over again. */
function lose(): void {
  failed = true;
  end();
  const lost = [...adopted.values()];
  adopted.clear();
  for (const onLost of lost) onLost();
}

function post(message: CurvePaintMessage, transfer: Transferable[] = []): boolean {
  try {
    worker!.postMessage(message, transfer);
    return true;
  } catch {
    lose();
    return false;
  }
}

function painter(): Worker | null {
  clearTimeout(linger);
  if (worker || failed) return worker;
  try {
    worker = new Worker(new URL('./curvePaint.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    failed = true;
    return null;
  }
  worker.onmessage = ({ data }: MessageEvent<CurvePaintedMessage>) => settle(data.seq);
  worker.onerror = () => lose();
  return worker;
}

/** Whether the canvas has been handed over to the painter, even if let go since: it shows nothing more. */
export function handedOver(canvas: HTMLCanvasElement): boolean {
  return spent.has(canvas);
}

/**
 * Hands the canvas to the curve painter, which then paints every picture of it off the page's
 * thread; null where it cannot be (no worker, a canvas that cannot be handed over, a painter that
 * failed before): the page paints it itself. A canvas handed over takes no other pictures; should
 * the painter fail, `onLost` is called and the canvas shows nothing more.
 */
export function offThreadCurve(canvas: HTMLCanvasElement, onLost: () => void): OffThreadCurve | null {
  if (spent.has(canvas) || failed || typeof Worker !== 'function' || typeof OffscreenCanvas !== 'function') return null;
  if (typeof canvas.transferControlToOffscreen !== 'function' || !painter()) return null;
  let offscreen: OffscreenCanvas;
  try {
    offscreen = canvas.transferControlToOffscreen();
  } catch {
    return null;
  }
  spent.add(canvas);
  const id = ++lastId;
  adopted.set(id, onLost);
  if (!post({ kind: 'adopt', id, canvas: offscreen }, [offscreen])) return null;
  let released = false;
  return {
    paint(picture) {
      if (released || !worker) return Promise.resolve();
      const seq = ++lastSeq;
      const painted = new Promise<void>((resolve) => waiting.push({ seq, resolve }));
      post({ kind: 'paint', id, seq, picture });
      return painted;
    },
    release() {
      if (released) return;
      released = true;
      if (!adopted.delete(id) || !worker) return;
      post({ kind: 'release', id });
      if (adopted.size === 0) linger = window.setTimeout(end, LINGER_MS);
    },
  };
}
