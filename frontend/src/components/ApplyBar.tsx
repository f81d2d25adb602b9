import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { SelectionStatsBar } from '@/components/SelectionStatsBar';
import { applyEditResult, applyToolEdit, endTool } from '@/lib/editResult';
import { commands, type SplitResult } from '@/lib/nativeCommands';
import { picksInside } from '@/lib/selectionStats';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { picks as pickedNow, type PicksState } from '@/stores/editing/picks';
import { tool, type ToolState } from '@/stores/editing/tool';
import { undoState } from '@/stores/editing/undo';
import { useFileStore } from '@/stores/useFileStore';

export type ApplyBarKind = 'trim' | 'crop' | 'split' | 'remove-points';

/** What an Apply reads at the click: the picks, and the tool that made them. */
type ApplyInputs = PicksState & Pick<ToolState, 'activeTool'>;

/** What one tool's Apply sends, and how its answer is taken in. */
interface ApplyTool {
  /** The points the edit names, read from the store at the click; null while a pick is missing. */
  picks: (s: ApplyInputs) => number[] | null;
  apply: (picks: number[], s: ApplyInputs, t: TFunction) => Promise<void>;
}

const single = (index: number | null) => (index === null ? null : [index]);

// The parts start with empty histories, so the split is not an edit of either: Undo offers the
// split itself once part 1 is selected.
function takeInSplit({ original_id, part1, part2 }: SplitResult): void {
  const files = useFileStore.getState();
  files.handleSplit(original_id, part1, part2);
  undoState().setPendingSplitUndo({ part1Id: part1.id, part2Id: part2.id });
  files.incrementDataVersion();
}

export const applyTools: Record<ApplyBarKind, ApplyTool> = {
  // The picked point stays and becomes the new first or last.
  trim: {
    picks: (s) => single(s.selectionStart),
    apply: ([cut], s, t) => {
      const fromStart = s.activeTool === 'trim-start';
      return applyToolEdit({
        operation: 'trim',
        send: (id) => commands.trimTrack(id, cut, fromStart),
        takeIn: applyEditResult,
        succeeded: t(fromStart ? 'editing.toasts.trimmed_start' : 'editing.toasts.trimmed_end'),
        failed: t('editing.toasts.trim_failed'),
      });
    },
  },
  // Both picked points go, and everything between them.
  crop: {
    picks: (s) => (s.selectionStart === null || s.selectionEnd === null ? null : [s.selectionStart, s.selectionEnd]),
    apply: ([start, end], _s, t) =>
      applyToolEdit({
        operation: 'crop',
        send: (id) => commands.cropTrack(id, start, end),
        takeIn: applyEditResult,
        succeeded: t('editing.toasts.cropped'),
        failed: t('editing.toasts.crop_failed'),
      }),
  },
  // The picked point ends part 1.
  split: {
    picks: (s) => single(s.selectionStart),
    apply: ([at], _s, t) =>
      applyToolEdit({
        operation: 'split',
        send: (id) => commands.splitTrack(id, at),
        takeIn: takeInSplit,
        succeeded: t('editing.toasts.split_succeeded'),
        failed: t('editing.toasts.split_failed'),
      }),
  },
  'remove-points': {
    picks: (s) => (s.markedPoints.size === 0 ? null : [...s.markedPoints].sort((a, b) => a - b)),
    apply: (indices, _s, t) =>
      applyToolEdit({
        operation: 'remove_points',
        send: (id) => commands.removePoints(id, indices),
        takeIn: applyEditResult,
        succeeded: t('editing.toasts.points_removed', { count: indices.length }),
        failed: t('editing.toasts.points_remove_failed'),
      }),
  },
};

/** The active tool's card with its Apply, which sends the tool's edit of the shown track. */
export function ApplyBar({ tool: kind, data }: { tool: ApplyBarKind; data: readonly TrackViewPoint[] }) {
  const { t } = useTranslation();
  const onApply = () => {
    const s = { ...pickedNow(), activeTool: tool().activeTool };
    const { picks, apply } = applyTools[kind];
    const picked = picks(s);
    // Picks outside the shown points were not made on them: such an edit would hit other points.
    if (picked === null || !picksInside(picked, data.length)) return;
    void apply(picked, s, t);
  };
  return <SelectionStatsBar data={data} onApply={onApply} onCancel={endTool} />;
}
