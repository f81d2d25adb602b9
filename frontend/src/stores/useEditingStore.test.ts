import { beforeEach, describe, expect, it } from 'vitest';
import { mergePreview, spikeCandidate, summary } from '@/test/records';
import { useEditingStore } from './useEditingStore';
import { useFileStore } from './useFileStore';

const st = () => useEditingStore.getState();

const spike = (pointIndex: number) => spikeCandidate(pointIndex);

const preview = mergePreview();

beforeEach(() => {
  useFileStore.setState(useFileStore.getInitialState(), true);
  useEditingStore.setState(useEditingStore.getInitialState(), true);
});

describe('useEditingStore', () => {
  it('clears every per-tool field, even for the tool already active, and keeps the track history fields', () => {
    const s = st();
    s.setActiveTool('crop');
    s.setSelectionStart(20);
    s.setSelectionEnd(50);
    s.setPreviewActive(true);
    s.toggleMarkedPoint(3);
    s.setSpikeCandidates([spike(4)]);
    s.toggleSpikeExcluded(4);
    s.setIsDetectingSpikes(true);
    s.setMergeSecondaryId('track_2');
    s.setMergeType('Sequential');
    s.setMergePreview(preview);
    s.toggleMergeShowPrimary();
    s.toggleMergeShowSecondary();
    s.toggleMergeShowMerged();
    s.updateUndoState(true, true, 'Trim start', 'Crop');
    useFileStore.getState().incrementDataVersion();
    s.setPendingSplitUndo({ part1Id: 'track_3', part2Id: 'track_4' });
    s.setPendingMergeUndo({ primaryId: 'track_1', secondaryId: 'track_2', mergedId: 'track_5' });
    const marked = st().markedPoints;
    const excluded = st().spikesExcluded;

    st().setActiveTool('crop');

    const after = st();
    expect(after).toMatchObject({
      activeTool: 'crop',
      selectionStart: null,
      selectionEnd: null,
      isPreviewActive: false,
      spikeCandidates: [],
      isDetectingSpikes: false,
      mergeSecondaryId: null,
      mergeType: null,
      mergePreview: null,
      mergeShowPrimary: true,
      mergeShowSecondary: true,
      mergeShowMerged: true,
      canUndo: true,
      canRedo: true,
      undoDescription: 'Trim start',
      redoDescription: 'Crop',
      pendingSplitUndo: { part1Id: 'track_3', part2Id: 'track_4' },
      pendingMergeUndo: { primaryId: 'track_1', secondaryId: 'track_2', mergedId: 'track_5' },
    });
    expect(useFileStore.getState().dataVersion).toBe(1);
    expect(after.markedPoints.size).toBe(0);
    expect(after.spikesExcluded.size).toBe(0);
    // Subscribers compare by identity: the sets must be new ones, not the old ones emptied.
    expect(after.markedPoints).not.toBe(marked);
    expect(after.spikesExcluded).not.toBe(excluded);
    expect(marked.has(3)).toBe(true);
  });

  it('toggles marked points into new sets each time', () => {
    const before = st().markedPoints;
    st().toggleMarkedPoint(5);
    const once = st().markedPoints;
    st().toggleMarkedPoint(5);
    expect([...once]).toEqual([5]);
    expect(st().markedPoints.size).toBe(0);
    expect(new Set([before, once, st().markedPoints]).size).toBe(3);
  });

  it('clearSelection drops the range and the preview but keeps the marked points', () => {
    const s = st();
    s.toggleMarkedPoint(7);
    s.setSelectionStart(1);
    s.setSelectionEnd(2);
    s.setPreviewActive(true);
    s.clearSelection();
    expect(st()).toMatchObject({ selectionStart: null, selectionEnd: null, isPreviewActive: false });
    expect([...st().markedPoints]).toEqual([7]);
    st().clearMarkedPoints();
    expect(st().markedPoints.size).toBe(0);
  });

  it('forgets earlier exclusions when candidates are set again, even the same ones', () => {
    const candidates = [spike(4), spike(9)];
    st().setSpikeCandidates(candidates);
    st().toggleSpikeExcluded(9);
    expect([...st().spikesExcluded]).toEqual([9]);
    st().setSpikeCandidates(candidates);
    expect(st().spikesExcluded.size).toBe(0);
    st().toggleSpikeExcluded(4);
    st().setIsDetectingSpikes(true);
    st().clearSpikes();
    expect(st()).toMatchObject({ spikeCandidates: [], isDetectingSpikes: false });
    expect(st().spikesExcluded.size).toBe(0);
  });

  it('drops the picks and marks when another track is selected or the track goes, and keeps the tool', () => {
    const files = useFileStore.getState();
    files.addFile(summary('long', { point_count: 20000 }));
    files.addFile(summary('short', { point_count: 21 }));
    files.selectFile('long');
    const pick = (tool: 'crop' | 'remove-points') => {
      st().setActiveTool(tool);
      st().setSelectionStart(14988);
      st().setSelectionEnd(15000);
      st().setPreviewActive(true);
      st().toggleMarkedPoint(15000);
    };
    const dropped = { selectionStart: null, selectionEnd: null, isPreviewActive: false, markedPoints: new Set() };

    pick('crop');
    useFileStore.getState().selectFile('short');
    expect(st()).toMatchObject({ activeTool: 'crop', ...dropped });

    pick('remove-points');
    // A new summary of the same track is no change of track.
    useFileStore.getState().updateFile(summary('short', { point_count: 20 }));
    expect(st().markedPoints.size).toBe(1);
    useFileStore.getState().removeFile('short');
    expect(st()).toMatchObject({ activeTool: 'remove-points', ...dropped });
  });

  it('ends a merge pairing and its preview when another track is selected or the track goes, and keeps the tool', () => {
    const files = useFileStore.getState();
    files.addFile(summary('a'));
    files.addFile(summary('b'));
    files.addFile(summary('c'));
    files.selectFile('a');
    const pair = () => {
      st().setMergeSecondaryId('b');
      st().setMergePreview(preview);
      st().setMergeType('Overlay');
    };
    const ended = { activeTool: 'merge', mergeSecondaryId: null, mergePreview: null, mergeType: null };

    st().setActiveTool('merge');
    pair();
    useFileStore.getState().updateFile(summary('a', { point_count: 9 }));
    expect(st()).toMatchObject({ mergeSecondaryId: 'b', mergePreview: preview, mergeType: 'Overlay' });
    useFileStore.getState().selectFile('c');
    expect(st()).toMatchObject(ended);

    pair();
    useFileStore.getState().removeFile('c');
    expect(st()).toMatchObject(ended);
  });

  it('takes the undo state in argument order', () => {
    st().updateUndoState(false, true, null, 'Remove 3 points');
    expect(st()).toMatchObject({
      canUndo: false,
      canRedo: true,
      undoDescription: null,
      redoDescription: 'Remove 3 points',
    });
  });
});
