import { bridgeHandsParts, invokeParts } from './bridge';
import { untilNextTask } from './nextTask';
import { commands, type CommandError, type CommandResult, type TrackPointData } from './nativeCommands';
import type { TrackPartMessage, TrackPartReadMessage } from './trackPartsMessages';
import { joinParts, type PartReading, type TrackPointColumns } from './trackPartsReader';

/** A track's points as get_track_data answered them: parsed on the page's thread, or as columns by the workers. */
export type TrackPointSource = { points: readonly TrackPointData[] } | { columns: TrackPointColumns };

/** Thrown where a worker could not read a part, the reply then being read on the page's thread. */
class WorkerStopped extends Error {}

/** Set once a worker failed: every later reply is read on the page's thread. */
let workerFailed = false;

/** Workers a reply's parts are dealt to: parsing is most of the work, and parts parse side by side. */
function workerCount(): number {
  const processors = typeof navigator === 'undefined' ? 2 : navigator.hardwareConcurrency || 2;
  return Math.max(1, Math.min(3, processors - 1));
}

/**
 * The workers that read one reply, each started when the first part is dealt to it and ended
 * with the reply: the hundreds of megabytes a long reply's parsing goes through are given back
 * with them, and an idle page keeps no thread.
 */
class ReplyReaders {
  private readonly workers: (Worker | undefined)[] = new Array(workerCount());
  private readonly readings: PartReading[] = [];
  private dealt = 0;
  private read = 0;
  private ended = false;
  /** Set once the workers are ended: a part still coming starts none again. */
  private stopped = false;
  private settle: { resolve: (r: PartReading[]) => void; reject: (e: unknown) => void } | null = null;
  /** Every part's reading in order, once the reply has ended and each part dealt has been read. */
  readonly all = new Promise<PartReading[]>((resolve, reject) => (this.settle = { resolve, reject }));

  constructor() {
    // A worker that fails while the reply is still coming rejects before anyone awaits the readings.
    this.all.catch(() => {});
  }

  deal(bytes: Uint8Array): void {
    if (this.stopped) return;
    const index = this.dealt++;
    const slot = index % this.workers.length;
    const worker = (this.workers[slot] ??= this.start());
    const message: TrackPartMessage = { index, bytes: bytes.buffer as ArrayBuffer };
    worker.postMessage(message, [message.bytes]);
  }

  /** No more parts come. */
  end(): void {
    this.ended = true;
    this.check();
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    for (const w of this.workers) w?.terminate();
  }

  /** Ends the workers of a reply no one waits for any more. */
  abort(): void {
    this.stop();
    this.settle?.reject(new Error('track data read given up'));
  }

  private start(): Worker {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./trackData.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      workerFailed = true;
      throw new WorkerStopped('track data worker not started');
    }
    worker.onmessage = ({ data }: MessageEvent<TrackPartReadMessage>) => {
      this.readings[data.index] = data.reading;
      this.read++;
      this.check();
    };
    worker.onerror = worker.onmessageerror = () => {
      workerFailed = true;
      this.stop();
      this.settle?.reject(new WorkerStopped('track data worker stopped'));
    };
    return worker;
  }

  private check(): void {
    if (!this.ended || this.read !== this.dealt) return;
    this.stop();
    this.settle?.resolve(this.readings);
  }
}

/**
 * The track's points, as commands.getTrackData answers them (a command's error as its result,
 * a failed transport or a malformed reply thrown as an Error). With `offThread`, the reply's
 * parts go to workers as they arrive, which parse and convert them there and hand back
 * columns: the page's thread never holds a long track's JSON nor its parsed records. An
 * aborted `signal` gives the read up: the answer is then an Error that no one should read.
 */
export async function fetchTrackPoints(
  trackId: string,
  offThread: boolean,
  signal?: AbortSignal,
): Promise<CommandResult<TrackPointSource>> {
  if (offThread && !workerFailed && typeof Worker !== 'undefined' && bridgeHandsParts()) {
    try {
      return await readOffThread(trackId, signal);
    } catch (e) {
      if (!(e instanceof WorkerStopped)) throw e;
    }
  }
  const result = await commands.getTrackData(trackId);
  return result.status === 'ok' ? { status: 'ok', data: { points: result.data } } : result;
}

async function readOffThread(trackId: string, signal?: AbortSignal): Promise<CommandResult<TrackPointSource>> {
  const readers = new ReplyReaders();
  // Several long replies read at once would each hold their workers' memory: one given up
  // ends its workers at once, and whatever the reply still brings goes nowhere.
  signal?.addEventListener('abort', () => readers.abort(), { once: true });
  let reply;
  try {
    reply = await invokeParts('get_track_data', { trackId }, (bytes) => readers.deal(bytes));
  } catch (e) {
    readers.stop();
    throw e;
  }
  readers.end();
  const outcome = await joinParts(await readers.all, reply.ok, reply.joined, untilNextTask);
  if (outcome.status === 'ok') return { status: 'ok', data: { columns: outcome.columns } };
  if (outcome.status === 'error') return { status: 'error', error: outcome.error as CommandError };
  throw new Error('malformed IPC reply');
}
