import { columnBuffers, TrackPartsReader, type TrackPartsOutcome } from './trackPartsReader';

/** From the page to the track data worker, about the reply `id`. */
export type TrackPartsRequest =
  /** One of its parts, in the order they came. */
  | { kind: 'part'; id: number; bytes: ArrayBuffer }
  /** Its outcome, after the last part. */
  | { kind: 'end'; id: number; ok: boolean; joined: boolean }
  /** It failed: nothing more comes and none is answered. */
  | { kind: 'drop'; id: number };

/** From the worker: what the reply `id` amounts to. */
export interface TrackPartsResponse {
  id: number;
  outcome: TrackPartsOutcome;
}

/** The worker's side: a reader for each reply in flight, the answer to each that ends. */
export class TrackPartsDesk {
  private readonly readers = new Map<number, TrackPartsReader>();

  /** The answer to send once `message` ends a reply, with the buffers it transfers; else null. */
  take(message: TrackPartsRequest): { response: TrackPartsResponse; transfer: ArrayBuffer[] } | null {
    const { id } = message;
    if (message.kind === 'part') {
      let reader = this.readers.get(id);
      if (!reader) this.readers.set(id, (reader = new TrackPartsReader()));
      reader.push(new Uint8Array(message.bytes));
      return null;
    }
    const reader = this.readers.get(id) ?? new TrackPartsReader();
    this.readers.delete(id);
    if (message.kind === 'drop') return null;
    const outcome = reader.finish(message.ok, message.joined);
    return { response: { id, outcome }, transfer: outcome.status === 'ok' ? columnBuffers(outcome.columns) : [] };
  }
}
