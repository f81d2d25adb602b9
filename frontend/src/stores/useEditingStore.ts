import { create } from 'zustand';
import type { MergePreviewResult, MergeType, SpikeCandidate } from '@/lib/nativeCommands';
import { useFileStore } from '@/stores/useFileStore';

export const TOOL_IDS = ['trim-start', 'trim-end', 'crop', 'split', 'remove-points', 'spike-detection', 'merge'] as const;
export type ToolId = (typeof TOOL_IDS)[number];

export interface PendingSplitUndo {
  part1Id: string;
  part2Id: string;
}

export interface PendingMergeUndo {
  primaryId: string;
  secondaryId: string;
  mergedId: string;
}

/** The track and the data version that a spike search ran on: its indices hold only for those. */
export interface SpikeSource {
  trackId: string;
  dataVersion: number;
}

export interface EditingState {
  activeTool: ToolId | null;
  selectionStart: number | null;
  selectionEnd: number | null;
  markedPoints: ReadonlySet<number>;
  isPreviewActive: boolean;
  canUndo: boolean;
  canRedo: boolean;
  undoDescription: string | null;
  redoDescription: string | null;
  dataVersion: number;
  pendingSplitUndo: PendingSplitUndo | null;
  spikeCandidates: SpikeCandidate[];
  spikesExcluded: ReadonlySet<number>;
  spikeSource: SpikeSource | null;
  isDetectingSpikes: boolean;
  mergeSecondaryId: string | null;
  mergeType: MergeType | null;
  mergePreview: MergePreviewResult | null;
  mergeShowPrimary: boolean;
  mergeShowSecondary: boolean;
  mergeShowMerged: boolean;
  pendingMergeUndo: PendingMergeUndo | null;

  setActiveTool: (tool: ToolId | null) => void;
  setSelectionStart: (index: number | null) => void;
  setSelectionEnd: (index: number | null) => void;
  toggleMarkedPoint: (index: number) => void;
  clearSelection: () => void;
  clearMarkedPoints: () => void;
  setPreviewActive: (active: boolean) => void;
  updateUndoState: (
    canUndo: boolean,
    canRedo: boolean,
    undoDescription: string | null,
    redoDescription: string | null,
  ) => void;
  incrementDataVersion: () => void;
  setPendingSplitUndo: (pending: PendingSplitUndo | null) => void;
  setSpikeCandidates: (candidates: SpikeCandidate[], source?: SpikeSource | null) => void;
  toggleSpikeExcluded: (pointIndex: number) => void;
  clearSpikes: () => void;
  setIsDetectingSpikes: (detecting: boolean) => void;
  setMergeSecondaryId: (id: string | null) => void;
  setMergeType: (type: MergeType | null) => void;
  setMergePreview: (preview: MergePreviewResult | null) => void;
  toggleMergeShowPrimary: () => void;
  toggleMergeShowSecondary: () => void;
  toggleMergeShowMerged: () => void;
  setPendingMergeUndo: (pending: PendingMergeUndo | null) => void;
  /** Ends the pair, its preview and its type; the tool stays as it is. */
  clearMergePairing: () => void;
}

// What a tool leaves behind: picking or dropping any tool starts from these values. The undo
// state, the data version and the pending undos belong to the track, not to the tool.
function toolReset() {
  return {
    selectionStart: null,
    selectionEnd: null,
    markedPoints: new Set<number>(),
    isPreviewActive: false,
    spikeCandidates: [] as SpikeCandidate[],
    spikesExcluded: new Set<number>(),
    spikeSource: null as SpikeSource | null,
    isDetectingSpikes: false,
    mergeSecondaryId: null,
    mergeType: null,
    mergePreview: null,
    mergeShowPrimary: true,
    mergeShowSecondary: true,
    mergeShowMerged: true,
  };
}

function toggled(set: ReadonlySet<number>, value: number): Set<number> {
  const next = new Set(set);
  if (next.has(value)) next.delete(value);
  else next.add(value);
  return next;
}

export const useEditingStore = create<EditingState>()((set) => ({
  activeTool: null,
  ...toolReset(),
  canUndo: false,
  canRedo: false,
  undoDescription: null,
  redoDescription: null,
  dataVersion: 0,
  pendingSplitUndo: null,
  pendingMergeUndo: null,

  setActiveTool: (tool) => set({ activeTool: tool, ...toolReset() }),
  setSelectionStart: (index) => set({ selectionStart: index }),
  setSelectionEnd: (index) => set({ selectionEnd: index }),
  toggleMarkedPoint: (index) => set((s) => ({ markedPoints: toggled(s.markedPoints, index) })),
  clearSelection: () => set({ selectionStart: null, selectionEnd: null, isPreviewActive: false }),
  clearMarkedPoints: () => set({ markedPoints: new Set<number>() }),
  setPreviewActive: (active) => set({ isPreviewActive: active }),
  updateUndoState: (canUndo, canRedo, undoDescription, redoDescription) =>
    set({ canUndo, canRedo, undoDescription, redoDescription }),
  incrementDataVersion: () => set((s) => ({ dataVersion: s.dataVersion + 1 })),
  setPendingSplitUndo: (pending) => set({ pendingSplitUndo: pending }),
  setSpikeCandidates: (candidates, source = null) =>
    set({ spikeCandidates: candidates, spikesExcluded: new Set<number>(), spikeSource: source }),
  toggleSpikeExcluded: (pointIndex) => set((s) => ({ spikesExcluded: toggled(s.spikesExcluded, pointIndex) })),
  clearSpikes: () =>
    set({ spikeCandidates: [], spikesExcluded: new Set<number>(), spikeSource: null, isDetectingSpikes: false }),
  setIsDetectingSpikes: (detecting) => set({ isDetectingSpikes: detecting }),
  setMergeSecondaryId: (id) => set({ mergeSecondaryId: id }),
  setMergeType: (type) => set({ mergeType: type }),
  setMergePreview: (preview) => set({ mergePreview: preview }),
  toggleMergeShowPrimary: () => set((s) => ({ mergeShowPrimary: !s.mergeShowPrimary })),
  toggleMergeShowSecondary: () => set((s) => ({ mergeShowSecondary: !s.mergeShowSecondary })),
  toggleMergeShowMerged: () => set((s) => ({ mergeShowMerged: !s.mergeShowMerged })),
  setPendingMergeUndo: (pending) => set({ pendingMergeUndo: pending }),
  clearMergePairing: () => set({ mergeSecondaryId: null, mergeType: null, mergePreview: null }),
}));

// Picks and marks name points by their place in the track they were made on; under the same
// numbers another track has other points, or none. A merge pairing and its preview were made for
// the track that was selected then, and Merge must only ever merge the pair on screen. So all of
// them go when the selected track changes, and the tool stays, waiting for the new track.
useFileStore.subscribe((files, before) => {
  if (files.selectedFileId === before.selectedFileId) return;
  const editing = useEditingStore.getState();
  editing.clearSelection();
  editing.clearMarkedPoints();
  editing.clearMergePairing();
});
