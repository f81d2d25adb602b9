import { useTranslation } from 'react-i18next';
import { SelectionStatsBar } from '@/components/SelectionStatsBar';
import { applyToolEdit, endTool } from '@/lib/editResult';
import { commands } from '@/lib/nativeCommands';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useEditingStore } from '@/stores/useEditingStore';

/** Crop: removes both picked points and everything between them. */
export function CropApplyBar({ data }: { data: readonly TrackViewPoint[] }) {
  const { t } = useTranslation();
  const onApply = () => {
    const { selectionStart, selectionEnd } = useEditingStore.getState();
    if (selectionStart === null || selectionEnd === null) return;
    void applyToolEdit({
      operation: 'crop',
      send: (id) => commands.cropTrack(id, selectionStart, selectionEnd),
      succeeded: t('editing.toasts.cropped'),
      failed: t('editing.toasts.crop_failed'),
    });
  };
  return <SelectionStatsBar data={data} onApply={onApply} onCancel={endTool} />;
}
