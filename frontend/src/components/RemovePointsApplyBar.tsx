import { useTranslation } from 'react-i18next';
import { SelectionStatsBar } from '@/components/SelectionStatsBar';
import { applyToolEdit, endTool } from '@/lib/editResult';
import { commands } from '@/lib/nativeCommands';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useEditingStore } from '@/stores/useEditingStore';

/** Remove points: every marked point goes. */
export function RemovePointsApplyBar({ data }: { data: readonly TrackViewPoint[] }) {
  const { t } = useTranslation();
  const onApply = () => {
    const { markedPoints } = useEditingStore.getState();
    if (markedPoints.size === 0) return;
    const indices = [...markedPoints].sort((a, b) => a - b);
    void applyToolEdit({
      operation: 'remove_points',
      send: (id) => commands.removePoints(id, indices),
      succeeded: t('editing.toasts.points_removed', { count: indices.length }),
      failed: t('editing.toasts.points_remove_failed'),
    });
  };
  return <SelectionStatsBar data={data} onApply={onApply} onCancel={endTool} />;
}
