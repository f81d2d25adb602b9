import { useTranslation } from 'react-i18next';
import { SelectionStatsBar } from '@/components/SelectionStatsBar';
import { applyToolEdit, endTool } from '@/lib/editResult';
import { commands } from '@/lib/nativeCommands';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useEditingStore } from '@/stores/useEditingStore';

/** Trim from the start or from the end: the picked point stays and becomes the new first or last. */
export function TrimApplyBar({ data }: { data: readonly TrackViewPoint[] }) {
  const { t } = useTranslation();
  const onApply = () => {
    const { selectionStart, activeTool } = useEditingStore.getState();
    if (selectionStart === null) return;
    const fromStart = activeTool === 'trim-start';
    void applyToolEdit({
      operation: 'trim',
      send: (id) => commands.trimTrack(id, selectionStart, fromStart),
      succeeded: t(fromStart ? 'editing.toasts.trimmed_start' : 'editing.toasts.trimmed_end'),
      failed: t('editing.toasts.trim_failed'),
    });
  };
  return <SelectionStatsBar data={data} onApply={onApply} onCancel={endTool} />;
}
