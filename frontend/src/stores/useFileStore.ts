import { create } from 'zustand';
import type { TrackSummary } from '@/lib/nativeCommands';

export interface FileState {
  files: TrackSummary[];
  selectedFileId: string | null;
  sidebarOpen: boolean;
  /**
   * The version of the open tracks' points: raised by every change of them (an edit, an undo, a
   * split, a merge), so that whoever shows points fetches them again, and whoever holds point
   * indices knows them to be stale.
   */
  dataVersion: number;
  incrementDataVersion: () => void;
  addFile: (summary: TrackSummary) => void;
  removeFile: (id: string) => void;
  updateFile: (summary: TrackSummary) => void;
  handleSplit: (originalId: string, part1: TrackSummary, part2: TrackSummary) => void;
  handleUndoSplit: (part1Id: string, part2Id: string, restored: TrackSummary) => void;
  handleMerge: (primaryId: string, secondaryId: string, merged: TrackSummary) => void;
  handleUndoMerge: (mergedId: string, restored: TrackSummary[]) => void;
  selectFile: (id: string | null) => void;
  setSidebarOpen: (open: boolean) => void;
}

function without(files: TrackSummary[], ...ids: string[]): TrackSummary[] {
  return files.filter((f) => !ids.includes(f.id));
}

export const useFileStore = create<FileState>()((set) => ({
  files: [],
  selectedFileId: null,
  sidebarOpen: true,
  dataVersion: 0,

  incrementDataVersion: () => set((s) => ({ dataVersion: s.dataVersion + 1 })),
  addFile: (summary) => set((s) => ({ files: [...s.files, summary], selectedFileId: summary.id })),
  removeFile: (id) =>
    set((s) => ({
      files: without(s.files, id),
      selectedFileId: s.selectedFileId === id ? null : s.selectedFileId,
    })),
  updateFile: (summary) =>
    set((s) =>
      s.files.some((f) => f.id === summary.id)
        ? { files: s.files.map((f) => (f.id === summary.id ? summary : f)) }
        : {},
    ),
  handleSplit: (originalId, part1, part2) =>
    set((s) => ({ files: [...without(s.files, originalId), part1, part2], selectedFileId: part1.id })),
  handleUndoSplit: (part1Id, part2Id, restored) =>
    set((s) => ({ files: [...without(s.files, part1Id, part2Id), restored], selectedFileId: restored.id })),
  handleMerge: (primaryId, secondaryId, merged) =>
    set((s) => ({ files: [...without(s.files, primaryId, secondaryId), merged], selectedFileId: merged.id })),
  handleUndoMerge: (mergedId, restored) =>
    set((s) => ({
      files: [...without(s.files, mergedId), ...restored],
      selectedFileId: restored.length > 0 ? restored[0].id : null,
    })),
  selectFile: (id) => set({ selectedFileId: id }),
  setSidebarOpen: (open) => set({ sidebarOpen: open }),
}));
