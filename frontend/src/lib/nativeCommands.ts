// The three native commands the open-files views call, in the shape of the generated call layer,
// so that switching over to it changes only the import.
import type { TrackPointData, TrackSummary } from '@/bindings/records';
import { invoke } from './bridge';

export type CommandResult<T> = { status: 'ok'; data: T } | { status: 'error'; error: unknown };

async function call<T>(cmd: string, args: Record<string, unknown>): Promise<CommandResult<T>> {
  try {
    return { status: 'ok', data: await invoke<T>(cmd, args) };
  } catch (e) {
    if (e instanceof Error) throw e;
    return { status: 'error', error: e };
  }
}

export const commands = {
  importFile: (path: string) => call<TrackSummary>('import_file', { path }),
  closeFile: (trackId: string) => call<null>('close_file', { trackId }),
  getTrackData: (trackId: string) => call<TrackPointData[]>('get_track_data', { trackId }),
};
