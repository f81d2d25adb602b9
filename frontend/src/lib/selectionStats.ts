import type { ToolId } from '@/stores/editing/tool';
import type { TranslationKey } from '@/translations';

/** What the pending edit does, as the selection card tells it; texts are translation keys. */
export interface SelectionStats {
  labelKey: TranslationKey;
  pointCount: number;
  /** Metres, or null when the edit has no length to show. */
  distance: number | null;
  descriptionKey: TranslationKey;
  descriptionValues: Record<string, string | number>;
}

export interface SelectionInput {
  activeTool: ToolId | null;
  selectionStart: number | null;
  selectionEnd: number | null;
  markedPoints: ReadonlySet<number>;
}

/** Whether every picked index names one of the track's n points. */
export function picksInside(picks: Iterable<number>, n: number): boolean {
  for (const i of picks) if (!(Number.isInteger(i) && i >= 0 && i < n)) return false;
  return true;
}

const KEY = 'editing.selection_stats.';

/** The card for the active tool's selection over points whose distances along the track are given. */
export function selectionStats(
  input: SelectionInput,
  pointCount: number,
  distanceAt: (index: number) => number,
): SelectionStats | null {
  const { activeTool, selectionStart: s, selectionEnd: e, markedPoints } = input;
  const markedCount = markedPoints.size;
  const n = pointCount;
  if (activeTool === null || n === 0) return null;
  // Picks these points do not have were made on other points: there is nothing to tell of them.
  const picks = activeTool === 'remove-points' ? markedPoints : [s, e].filter((i): i is number => i !== null);
  if (!picksInside(picks, n)) return null;

  switch (activeTool) {
    case 'remove-points':
      if (markedCount === 0) return null;
      return {
        labelKey: `${KEY}remove_points_label`,
        pointCount: markedCount,
        distance: null,
        descriptionKey: `${KEY}points_marked`,
        descriptionValues: { count: markedCount },
      };
    case 'trim-start':
      if (s === null) return null;
      return {
        labelKey: `${KEY}trim_start_label`,
        pointCount: s,
        distance: distanceAt(s),
        descriptionKey: `${KEY}remove_first`,
        descriptionValues: { count: s },
      };
    case 'trim-end': {
      if (s === null) return null;
      const count = n - s - 1;
      return {
        labelKey: `${KEY}trim_end_label`,
        pointCount: count,
        distance: distanceAt(n - 1) - distanceAt(s),
        descriptionKey: `${KEY}remove_last`,
        descriptionValues: { count },
      };
    }
    case 'crop': {
      if (s === null || e === null) return null;
      const count = e - s + 1;
      return {
        labelKey: `${KEY}crop_label`,
        pointCount: count,
        distance: distanceAt(e) - distanceAt(s),
        descriptionKey: `${KEY}remove_middle`,
        descriptionValues: { count },
      };
    }
    case 'split':
      if (s === null) return null;
      return {
        labelKey: `${KEY}split_label`,
        pointCount: n,
        distance: distanceAt(s),
        descriptionKey: `${KEY}split_summary`,
        descriptionValues: { p1: String(s + 1), p2: String(n - s - 1) },
      };
    default:
      return null;
  }
}

/** Metres as the card writes them, the same in every language: "350 m", "1.25 km". */
export function formatSelectionDistance(metres: number): string {
  return metres < 1000 ? `${Math.round(metres)} m` : `${(metres / 1000).toFixed(2)} km`;
}
