import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { SelectionStatsBar } from '@/components/SelectionStatsBar';
import { endTool } from '@/lib/editResult';
import { commands } from '@/lib/nativeCommands';
import { trackOperation } from '@/lib/trackOperation';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';

/** Split: the picked point ends part 1. The parts start with empty histories; Undo offers the split. */
export function SplitApplyBar({ data }: { data: readonly TrackViewPoint[] }) {
  const { t } = useTranslation();
  const onApply = async () => {
    const { selectionStart } = useEditingStore.getState();
    const trackId = useFileStore.getState().selectedFileId;
    if (selectionStart === null || trackId === null) return;
    const result = await trackOperation('split', () => commands.splitTrack(trackId, selectionStart), [trackId]);
    if (result === null) return;
    if (result.status !== 'ok') {
      toast.error(t('editing.toasts.split_failed'));
      return;
    }
    const { original_id, part1, part2 } = result.data;
    useFileStore.getState().handleSplit(original_id, part1, part2);
    const editing = useEditingStore.getState();
    editing.setPendingSplitUndo({ part1Id: part1.id, part2Id: part2.id });
    editing.incrementDataVersion();
    endTool();
    toast.success(t('editing.toasts.split_succeeded'));
  };
  return <SelectionStatsBar data={data} onApply={() => void onApply()} onCancel={endTool} />;
}
