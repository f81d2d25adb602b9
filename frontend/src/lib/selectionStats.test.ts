import { describe, expect, it } from 'vitest';
import type { ToolId } from '@/stores/useEditingStore';
import { formatSelectionDistance, selectionStats } from './selectionStats';

// Ten points, 100 m apart.
const n = 10;
const at = (i: number) => i * 100;

function card(activeTool: ToolId | null, s: number | null, e: number | null = null, marks = 0) {
  const stats = selectionStats({ activeTool, selectionStart: s, selectionEnd: e, markedCount: marks }, n, at);
  return stats && [stats.pointCount, stats.distance, stats.descriptionKey.split('.').pop(), stats.descriptionValues];
}

describe('selectionStats', () => {
  it.each<[string, ReturnType<typeof card>, ReturnType<typeof card>]>([
    ['trim start at the first point removes nothing', card('trim-start', 0), [0, 0, 'remove_first', { count: 0 }]],
    ['trim start keeps the picked point', card('trim-start', 4), [4, 400, 'remove_first', { count: 4 }]],
    ['trim end at the last point removes nothing', card('trim-end', 9), [0, 0, 'remove_last', { count: 0 }]],
    ['trim end keeps the picked point', card('trim-end', 6), [3, 300, 'remove_last', { count: 3 }]],
    ['crop removes both ends', card('crop', 2, 5), [4, 300, 'remove_middle', { count: 4 }]],
    ['crop of one point', card('crop', 3, 3), [1, 0, 'remove_middle', { count: 1 }]],
    ['crop with one end only', card('crop', 3), null],
    ['split at the first point', card('split', 0), [10, 0, 'split_summary', { p1: '1', p2: '9' }]],
    ['split at the last point leaves part 2 empty', card('split', 9), [10, 900, 'split_summary', { p1: '10', p2: '0' }]],
    ['marked points', card('remove-points', null, null, 3), [3, null, 'points_marked', { count: 3 }]],
    ['no marks', card('remove-points', null), null],
    ['spike detection has no card', card('spike-detection', 3), null],
    ['no tool', card(null, 3), null],
  ])('%s', (_name, got, want) => expect(got).toEqual(want));

  it('shows nothing over an empty track, and no length for an index past its end', () => {
    expect(selectionStats({ activeTool: 'split', selectionStart: 0, selectionEnd: null, markedCount: 0 }, 0, at)).toBeNull();
    const carried = selectionStats({ activeTool: 'trim-start', selectionStart: 40, selectionEnd: null, markedCount: 0 }, n, at);
    expect(carried?.distance).toBe(0);
  });

  it.each([
    [0, '0 m'],
    [349.6, '350 m'],
    [999.4, '999 m'],
    [1000, '1.00 km'],
    [1254.9, '1.25 km'],
    [123456, '123.46 km'],
  ])('writes %f m as %s', (m, text) => expect(formatSelectionDistance(m)).toBe(text));
});
