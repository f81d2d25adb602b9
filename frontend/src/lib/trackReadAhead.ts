import type { CommandResult } from './nativeCommands';
import { fetchTrackPoints, type TrackPointSource } from './trackDataFetch';

/** A read started before any view asked for it, with the key of the view's request it answers. */
let ahead: { key: string; reply: Promise<CommandResult<TrackPointSource>> } | null = null;

/**
 * Starts reading a short track's points (read on the page's thread) for the view that will ask
 * for them under `key`: the native side then reads and sends them while the page is still busy
 * showing the selection. Only the newest read ahead is kept.
 */
export function readAhead(key: string, trackId: string): void {
  const reply = fetchTrackPoints(trackId, false);
  // Never asked for, its failure is no one's.
  reply.catch(() => {});
  ahead = { key, reply };
}

/** The read started ahead for `key`, handed out once; any other key lets it go, as stale. */
export function takeReadAhead(key: string): Promise<CommandResult<TrackPointSource>> | null {
  const found = ahead;
  ahead = null;
  return found?.key === key ? found.reply : null;
}
