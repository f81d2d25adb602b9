// Loaded on demand only (dynamic import), so it stays out of the start chunk.
import { invoke } from '@/lib/bridge';

/** Restarts the application. */
export async function relaunch(): Promise<void> {
  await invoke<null>('plugin:process|restart');
}
