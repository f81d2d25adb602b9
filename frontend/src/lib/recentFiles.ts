import { loadStore } from '@/lib/platform/store';

export const RECENT_FILES_STORE = 'recent-files.json';
export const RECENT_FILES_KEY = 'recent';
export const MAX_RECENT_FILES = 10;

export interface RecentFileEntry {
  /** The path exactly as the dialog or the drop gave it. */
  path: string;
  /** The track's name at import time. */
  name: string;
  /** ISO 8601 in UTC with milliseconds; written for the record, never read back. */
  lastOpened: string;
}

function isEntry(value: unknown): value is RecentFileEntry {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  return typeof v.path === 'string' && typeof v.name === 'string' && typeof v.lastOpened === 'string';
}

/** The stored value as a recent list: anything malformed is dropped rather than shown. */
export function readRecentList(value: unknown): RecentFileEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isEntry).slice(0, MAX_RECENT_FILES);
}

/** The list after using `entry`: it goes first, and an older entry for the same path goes. */
export function withRecentEntry(list: readonly RecentFileEntry[], entry: RecentFileEntry): RecentFileEntry[] {
  return [entry, ...list.filter((e) => e.path !== entry.path)].slice(0, MAX_RECENT_FILES);
}

export async function loadRecentList(): Promise<RecentFileEntry[]> {
  const store = await loadStore(RECENT_FILES_STORE);
  return readRecentList(await store.get<unknown>(RECENT_FILES_KEY));
}

/** Reads the file again, adds the entry and saves; answers the list as written. */
export async function saveRecentEntry(entry: RecentFileEntry): Promise<RecentFileEntry[]> {
  const store = await loadStore(RECENT_FILES_STORE);
  const list = withRecentEntry(readRecentList(await store.get<unknown>(RECENT_FILES_KEY)), entry);
  await store.set(RECENT_FILES_KEY, list);
  await store.save();
  return list;
}
