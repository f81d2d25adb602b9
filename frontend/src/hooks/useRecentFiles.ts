import { useCallback, useEffect, useRef, useState } from 'react';
import { loadRecentList, saveRecentEntry, type RecentFileEntry } from '@/lib/recentFiles';

export type { RecentFileEntry };

export interface RecentFiles {
  recentFiles: RecentFileEntry[];
  addRecent: (entry: RecentFileEntry) => Promise<void>;
}

/**
 * The recent list of the store file. Every read and write runs on one chain, each step after the
 * previous has settled, so two imports finishing together cannot lose each other's entry.
 */
export function useRecentFiles(): RecentFiles {
  const [recentFiles, setRecentFiles] = useState<RecentFileEntry[]>([]);
  const chain = useRef<Promise<void>>(Promise.resolve());
  const mounted = useRef(false);

  const enqueue = useCallback((step: () => Promise<RecentFileEntry[]>): Promise<void> => {
    const next = chain.current.then(step).then(
      (list) => {
        if (mounted.current) setRecentFiles(list);
      },
      // A store that cannot be read or written leaves the shown list as it was; the next import
      // starts again from the file.
      () => {},
    );
    chain.current = next;
    return next;
  }, []);

  useEffect(() => {
    mounted.current = true;
    void enqueue(loadRecentList);
    return () => {
      mounted.current = false;
    };
  }, [enqueue]);

  const addRecent = useCallback((entry: RecentFileEntry) => enqueue(() => saveRecentEntry(entry)), [enqueue]);

  return { recentFiles, addRecent };
}
