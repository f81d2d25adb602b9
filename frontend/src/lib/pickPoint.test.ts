import { beforeEach, describe, expect, it } from 'vitest';
import { type ToolId, useEditingStore } from '@/stores/useEditingStore';
import { pickPoint } from './pickPoint';

beforeEach(() => useEditingStore.setState(useEditingStore.getInitialState(), true));

function clicks(tool: ToolId | null, indices: number[]) {
  useEditingStore.getState().setActiveTool(tool);
  for (const i of indices) pickPoint(i);
  const s = useEditingStore.getState();
  return {
    start: s.selectionStart,
    end: s.selectionEnd,
    preview: s.isPreviewActive,
    marked: [...s.markedPoints].sort((a, b) => a - b),
  };
}

describe('pickPoint', () => {
  it.each<[string, ToolId | null, number[], ReturnType<typeof clicks>]>([
    ['no tool: nothing', null, [4], { start: null, end: null, preview: false, marked: [] }],
    ['crop, first click', 'crop', [50], { start: 50, end: null, preview: false, marked: [] }],
    ['crop, two clicks backwards', 'crop', [50, 20], { start: 20, end: 50, preview: true, marked: [] }],
    ['crop, same point twice', 'crop', [7, 7], { start: 7, end: 7, preview: true, marked: [] }],
    ['crop, third click restarts', 'crop', [50, 20, 30], { start: 30, end: null, preview: false, marked: [] }],
    ['crop, fourth click completes again', 'crop', [50, 20, 30, 10], { start: 10, end: 30, preview: true, marked: [] }],
    ['trim-start moves the boundary', 'trim-start', [10, 40], { start: 40, end: null, preview: true, marked: [] }],
    ['trim-end moves the boundary', 'trim-end', [40, 10], { start: 10, end: null, preview: true, marked: [] }],
    ['split', 'split', [25], { start: 25, end: null, preview: true, marked: [] }],
    ['spike-detection', 'spike-detection', [3], { start: 3, end: null, preview: true, marked: [] }],
    ['merge', 'merge', [8], { start: 8, end: null, preview: true, marked: [] }],
    ['remove-points toggles', 'remove-points', [5, 2, 5, 9], { start: null, end: null, preview: false, marked: [2, 9] }],
  ])('%s', (_name, tool, indices, expected) => {
    expect(clicks(tool, indices)).toEqual(expected);
  });

  it('leaves a crop end alone when another tool picks a point', () => {
    useEditingStore.getState().setSelectionEnd(90);
    useEditingStore.setState({ activeTool: 'split' });
    pickPoint(12);
    expect(useEditingStore.getState()).toMatchObject({ selectionStart: 12, selectionEnd: 90 });
  });
});
