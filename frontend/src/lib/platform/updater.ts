// Loaded on demand only (dynamic import), so it stays out of the start chunk.
import { invoke } from '@/lib/bridge';
import { listen } from './event';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface UpdateAnswer {
  version: string;
  current_version?: string;
  notes?: string | null;
  pub_date?: string | null;
  url?: string;
  rid?: number;
}

let nextChannel = 1;

export class Update {
  readonly version: string;
  readonly currentVersion: string | null;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;
  private readonly rid: number | undefined;

  constructor(answer: UpdateAnswer) {
    this.version = answer.version;
    this.currentVersion = answer.current_version ?? null;
    this.date = answer.pub_date ?? null;
    this.body = answer.notes ?? null;
    this.rid = answer.rid;
    this.rawJson = { ...answer };
  }

  /**
   * Downloads, verifies and installs the update; resolves once it is installed. The progress
   * channel is subscribed before the download starts, so no event is missed.
   */
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const channel = `updater-progress-${nextChannel++}`;
    const unlisten = await listen<DownloadEvent>(channel, (e) => onEvent?.(e.payload));
    try {
      await invoke<null>('plugin:updater|download_and_install', {
        ...(this.rid === undefined ? {} : { rid: this.rid }),
        onEvent: channel,
      });
    } finally {
      unlisten();
    }
  }
}

/** The update the release server offers for this platform, or null when there is none. */
export async function check(): Promise<Update | null> {
  const answer = await invoke<UpdateAnswer | null>('plugin:updater|check');
  if (answer === null || typeof answer !== 'object' || typeof answer.version !== 'string') return null;
  return new Update(answer);
}
