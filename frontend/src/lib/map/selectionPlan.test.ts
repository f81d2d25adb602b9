import type { SelectionInput } from './selectionPlan';
import { droppedCropBoundary, planSelection } from './selectionPlan';

const base: SelectionInput = {
  activeTool: null,
  selectionStart: null,
  selectionEnd: null,
  isPreviewActive: false,
  markedPoints: new Set(),
};

describe('planSelection', () => {
  const red = '#ef4444';
  it.each<[string, Partial<SelectionInput>, ReturnType<typeof planSelection>]>([
    ['no tool', { selectionStart: 3, isPreviewActive: true }, { circles: [], stretch: null, cropHandles: null }],
    [
      'marked points inside the track',
      { activeTool: 'remove-points', markedPoints: new Set([2, 40, 7]) },
      { circles: [{ index: 2, radius: 6, color: red }, { index: 7, radius: 6, color: red }], stretch: null, cropHandles: null },
    ],
    ['crop after its first click', { activeTool: 'crop', selectionStart: 3 }, { circles: [], stretch: null, cropHandles: null }],
    [
      'crop range',
      { activeTool: 'crop', selectionStart: 2, selectionEnd: 5, isPreviewActive: true },
      { circles: [], stretch: { from: 2, to: 5 }, cropHandles: { start: 2, end: 5 } },
    ],
    [
      'crop range past the end',
      { activeTool: 'crop', selectionStart: 2, selectionEnd: 10, isPreviewActive: true },
      { circles: [], stretch: null, cropHandles: null },
    ],
    [
      'trim start',
      { activeTool: 'trim-start', selectionStart: 4, isPreviewActive: true },
      { circles: [{ index: 4, radius: 8, color: red }], stretch: { from: 0, to: 4 }, cropHandles: null },
    ],
    [
      'trim end',
      { activeTool: 'trim-end', selectionStart: 4, isPreviewActive: true },
      { circles: [{ index: 4, radius: 8, color: red }], stretch: { from: 4, to: 9 }, cropHandles: null },
    ],
    [
      'split in yellow',
      { activeTool: 'split', selectionStart: 4, isPreviewActive: true },
      { circles: [{ index: 4, radius: 8, color: '#eab308' }], stretch: null, cropHandles: null },
    ],
    [
      'a picked point of the spike tool',
      { activeTool: 'spike-detection', selectionStart: 1, isPreviewActive: true },
      { circles: [{ index: 1, radius: 8, color: red }], stretch: null, cropHandles: null },
    ],
    ['a boundary outside the track', { activeTool: 'trim-end', selectionStart: 10, isPreviewActive: true }, { circles: [], stretch: null, cropHandles: null }],
  ])('%s', (_name, input, expected) => {
    expect(planSelection({ ...base, ...input }, 10)).toEqual(expected);
  });
});

describe('droppedCropBoundary', () => {
  it.each<[string, 'start' | 'end', number, number | null, number | null, number]>([
    ['start on the nearest point', 'start', 3, 5, 8, 3],
    ['start beyond the end lands just before it', 'start', 9, 5, 8, 7],
    ['start without an end keeps before the last point', 'start', 9, null, null, 8],
    ['end before the start lands just after it', 'end', 2, 5, 8, 6],
    ['end without a start keeps after the first point', 'end', 0, null, null, 1],
    ['start when the range is the first point stays on it', 'start', 0, 0, 0, 0],
    ['end when the range is the last point stays on it', 'end', 9, 9, 9, 9],
  ])('%s', (_name, handle, nearest, start, end, expected) => {
    expect(droppedCropBoundary(handle, nearest, start, end, 10)).toBe(expected);
  });
});
