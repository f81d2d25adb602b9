import { describe, expect, it } from 'vitest';
import type { ToolId } from '@/stores/useEditingStore';
import { formatSelectionDistance, selectionStats } from './selectionStats';

// Ten points, 100 m apart.
const n = 10;
const at = (i: number) => i * 100;

function card(activeTool: ToolId | null, s: number | null, e: number | null = null, marks: number[] = [], points = n) {
  const stats = selectionStats({ activeTool, selectionStart: s, selectionEnd: e, markedPoints: new Set(marks) }, points, at);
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
    ['marked points', card('remove-points', null, null, [1, 4, 9]), [3, null, 'points_marked', { count: 3 }]],
    ['no marks', card('remove-points', null), null],
    ['spike detection has no card', card('spike-detection', 3), null],
    ['no tool', card(null, 3), null],
  ])('%s', (_name, got, want) => expect(got).toEqual(want));

  // Picks made on a longer track name points these ten do not have: no count, least of all a negative one.
  it.each<[string, ReturnType<typeof card>]>([
    ['an empty track', card('split', 0, null, [], 0)],
    ['trim start past the end', card('trim-start', 40)],
    ['trim end past the end', card('trim-end', 10)],
    ['crop ending past the end', card('crop', 2, 25)],
    ['split past the end', card('split', 12)],
    ['a mark past the end among others', card('remove-points', null, null, [3, 15])],
    ['a negative pick', card('trim-start', -1)],
  ])('shows nothing for %s', (_name, got) => expect(got).toBeNull());

  it.each([
    [0, '0 m'],
    [349.6, '350 m'],
    [999.4, '999 m'],
    [1000, '1.00 km'],
    [1254.9, '1.25 km'],
    [123456, '123.46 km'],
  ])('writes %f m as %s', (m, text) => expect(formatSelectionDistance(m)).toBe(text));
});
