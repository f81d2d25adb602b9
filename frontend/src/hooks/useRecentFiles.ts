// Placeholder until the recent-files list lands: it reads and writes "recent-files.json".
export interface RecentFileEntry {
  path: string;
  name: string;
  lastOpened: string;
}

export interface RecentFiles {
  recentFiles: RecentFileEntry[];
  addRecent: (entry: RecentFileEntry) => Promise<void>;
}

const none: RecentFileEntry[] = [];

export function useRecentFiles(): RecentFiles {
  return { recentFiles: none, addRecent: async () => {} };
}
