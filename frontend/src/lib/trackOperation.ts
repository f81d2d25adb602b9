// Every user action that changes a track (and the spike search) runs its command through here, so
// that the operation is reported once and so that a track never has two such commands in flight.
//
// Index-based commands name points by their position at the moment of the click: once the first
// answer is in, the same indices point at other points. A second click, or a key held down, must
// therefore not send the command again while the first is still running.
import { ANALYTICS_OPERATIONS, analytics } from './analytics';
import { MARKS, mark } from './marks';

export type TrackOperationName = (typeof ANALYTICS_OPERATIONS)[number];

/** The result wrapper of the call layer: only its status matters here. */
export interface CommandOutcome {
  status: 'ok' | 'error';
}

const busy = new Set<string>();

/** True while a guarded operation on this track waits for its answer. */
export function isTrackBusy(trackId: string): boolean {
  return busy.has(trackId);
}

function report(operation: TrackOperationName, failure?: 'command_failed' | 'invoke_failed'): void {
  // Analytics never hold up or fail the edit.
  try {
    const sent =
      failure === undefined
        ? analytics.track('desktop_operation_completed', { operation })
        : analytics.track('desktop_operation_failed', { operation, reason: failure });
    void sent.catch(() => {});
  } catch {
    // nothing to report to
  }
}

async function run<R extends CommandOutcome>(operation: TrackOperationName, call: () => Promise<R>): Promise<R> {
  let result: R;
  // Around each command, so that an edit's time can be told from its redraw.
  mark(MARKS.operationSent, { operation });
  try {
    result = await call();
  } catch (e) {
    report(operation, 'invoke_failed');
    throw e;
  } finally {
    mark(MARKS.operationAnswered, { operation });
  }
  report(operation, result.status === 'ok' ? undefined : 'command_failed');
  return result;
}

/**
 * Runs call, reports its outcome and hands back its result unchanged; a call that throws is
 * reported and its error thrown again.
 *
 * With tracks given, the operation claims those tracks for as long as its call runs: while any of
 * them is claimed, a further guarded operation on it is ignored, call is not made and the answer
 * is null. The claim ends before the caller sees the answer, so the caller's own store updates
 * happen before the next request can start.
 */
export function trackOperation<R extends CommandOutcome>(
  operation: TrackOperationName,
  call: () => Promise<R>,
): Promise<R>;
export function trackOperation<R extends CommandOutcome>(
  operation: TrackOperationName,
  call: () => Promise<R>,
  tracks: readonly string[],
): Promise<R | null>;
export async function trackOperation<R extends CommandOutcome>(
  operation: TrackOperationName,
  call: () => Promise<R>,
  tracks?: readonly string[],
): Promise<R | null> {
  if (tracks === undefined) return run(operation, call);
  if (tracks.some((id) => busy.has(id))) return null;
  const claimed = [...new Set(tracks)];
  for (const id of claimed) busy.add(id);
  try {
    return await run(operation, call);
  } finally {
    for (const id of claimed) busy.delete(id);
  }
}
