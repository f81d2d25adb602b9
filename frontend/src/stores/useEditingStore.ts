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

// The store is one, so that picking a tool resets every tool's part in one step; each part is
// read through its own hooks in stores/editing, so that a tool's code reaches only its part.

export interface ToolState {
  activeTool: ToolId | null;
  setActiveTool: (tool: ToolId | null) => void;
}

/** The points picked for a trim, crop or split, and the points marked for removal. */
export interface PicksState {
  selectionStart: number | null;
  selectionEnd: number | null;
  markedPoints: ReadonlySet<number>;
  isPreviewActive: boolean;
  setSelectionStart: (index: number | null) => void;
  setSelectionEnd: (index: number | null) => void;
  toggleMarkedPoint: (index: number) => void;
  clearSelection: () => void;
  clearMarkedPoints: () => void;
  setPreviewActive: (active: boolean) => void;
}

export interface SpikesState {
  spikeCandidates: SpikeCandidate[];
  spikesExcluded: ReadonlySet<number>;
  spikeSource: SpikeSource | null;
  isDetectingSpikes: boolean;
  setSpikeCandidates: (candidates: SpikeCandidate[], source?: SpikeSource | null) => void;
  toggleSpikeExcluded: (pointIndex: number) => void;
  clearSpikes: () => void;
  setIsDetectingSpikes: (detecting: boolean) => void;
}

export interface MergeState {
  mergeSecondaryId: string | null;
  mergeType: MergeType | null;
  mergePreview: MergePreviewResult | null;
  mergeShowPrimary: boolean;
  mergeShowSecondary: boolean;
  mergeShowMerged: boolean;
  setMergeSecondaryId: (id: string | null) => void;
  setMergeType: (type: MergeType | null) => void;
  setMergePreview: (preview: MergePreviewResult | null) => void;
  toggleMergeShowPrimary: () => void;
  toggleMergeShowSecondary: () => void;
  toggleMergeShowMerged: () => void;
  /** Ends the pair, its preview and its type; the tool stays as it is. */
  clearMergePairing: () => void;
}

/** The selected track's history as the native side last told it, and the split or merge to take back. */
export interface UndoState {
  canUndo: boolean;
  canRedo: boolean;
  undoDescription: string | null;
  redoDescription: string | null;
  pendingSplitUndo: PendingSplitUndo | null;
  pendingMergeUndo: PendingMergeUndo | null;
  updateUndoState: (
    canUndo: boolean,
    canRedo: boolean,
    undoDescription: string | null,
    redoDescription: string | null,
  ) => void;
  setPendingSplitUndo: (pending: PendingSplitUndo | null) => void;
  setPendingMergeUndo: (pending: PendingMergeUndo | null) => void;
}

export type EditingState = ToolState & PicksState & SpikesState & MergeState & UndoState;

// What a tool leaves behind: picking or dropping any tool starts from these values. The undo
// state and the pending undos belong to the track, not to the tool.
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
