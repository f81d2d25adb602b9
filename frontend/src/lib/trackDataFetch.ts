import { bridgeHandsParts, invokeParts } from './bridge';
import { commands, type CommandError, type CommandResult, type TrackPointData } from './nativeCommands';
import type { TrackPartsRequest, TrackPartsResponse } from './trackPartsMessages';
import type { TrackPartsOutcome, TrackPointColumns } from './trackPartsReader';

/** A track's points as get_track_data answered them: parsed on the page's thread, or as columns by the worker. */
export type TrackPointSource = { points: readonly TrackPointData[] } | { columns: TrackPointColumns };

/** Thrown where the worker could not read a reply, which is then read on the page's thread. */
class WorkerStopped extends Error {}

let worker: Worker | null = null;
let workerFailed = false;
let nextRequest = 1;
const waiting = new Map<number, { resolve: (o: TrackPartsOutcome) => void; reject: (e: unknown) => void }>();

function stopWorker(): void {
  workerFailed = true;
  worker?.terminate();
  worker = null;
  for (const w of waiting.values()) w.reject(new WorkerStopped('track data worker stopped'));
  waiting.clear();
}

/** The worker that reads long replies, started on first use; null where the page has none. */
function trackDataWorker(): Worker | null {
  if (worker || workerFailed) return worker;
  if (typeof Worker === 'undefined' || !bridgeHandsParts()) return null;
  try {
    worker = new Worker(new URL('./trackData.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    workerFailed = true;
    return null;
  }
  worker.onmessage = ({ data }: MessageEvent<TrackPartsResponse>) => {
    const w = waiting.get(data.id);
    waiting.delete(data.id);
    w?.resolve(data.outcome);
  };
  worker.onerror = stopWorker;
  worker.onmessageerror = stopWorker;
  return worker;
}

/**
 * The track's points, as commands.getTrackData answers them (a command's error as its result,
 * a failed transport or a malformed reply thrown as an Error). With `offThread`, the reply's
 * parts go to a worker as they arrive, which parses and converts them there and hands back
 * columns: the page's thread never holds a long track's JSON nor its parsed records.
 */
export async function fetchTrackPoints(trackId: string, offThread: boolean): Promise<CommandResult<TrackPointSource>> {
  const reader = offThread ? trackDataWorker() : null;
  if (reader) {
    try {
      return await readOffThread(reader, trackId);
    } catch (e) {
      if (!(e instanceof WorkerStopped)) throw e;
    }
  }
  const result = await commands.getTrackData(trackId);
  return result.status === 'ok' ? { status: 'ok', data: { points: result.data } } : result;
}

async function readOffThread(reader: Worker, trackId: string): Promise<CommandResult<TrackPointSource>> {
  const id = nextRequest++;
  const post = (message: TrackPartsRequest, transfer: Transferable[] = []) => reader.postMessage(message, transfer);
  const answered = new Promise<TrackPartsOutcome>((resolve, reject) => waiting.set(id, { resolve, reject }));
  // A worker that stops while the reply is still coming rejects before anyone awaits the answer.
  answered.catch(() => {});
  let reply;
  try {
    reply = await invokeParts('get_track_data', { trackId }, (bytes) =>
      post({ kind: 'part', id, bytes: bytes.buffer as ArrayBuffer }, [bytes.buffer]),
    );
  } catch (e) {
    waiting.delete(id);
    post({ kind: 'drop', id });
    throw e;
  }
  post({ kind: 'end', id, ok: reply.ok, joined: reply.joined });
  const outcome = await answered;
  if (outcome.status === 'ok') return { status: 'ok', data: { columns: outcome.columns } };
  if (outcome.status === 'error') return { status: 'error', error: outcome.error as CommandError };
  throw new Error('malformed IPC reply');
}
