import { LoaderCircle } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { MergeTypeToggle } from '@/components/MergeTypeToggle';
import { Button } from '@/components/ui/button';
import { formatChannelList } from '@/lib/mergeChannels';
import { shownName } from '@/lib/shownName';
import { comparisonColors } from '@/lib/trackColors';
import { useMergePairing } from '@/stores/editing/merge';
import { useFileStore } from '@/stores/useFileStore';

export interface MergePreviewBarProps {
  onMerge: () => void;
  onCancel: () => void;
  busy: boolean;
}

function TrackName({ color, name }: { color: string; name: string }) {
  return (
    <span className="flex min-w-0 items-center gap-1.5">
      <span className="size-2 shrink-0 rounded-full" style={{ backgroundColor: color }} />
      <span className="truncate">{shownName(name)}</span>
    </span>
  );
}

/** The pair, what the preview found, and Cancel and Merge. */
export function MergePreviewBar({ onMerge, onCancel, busy }: MergePreviewBarProps) {
  const { t } = useTranslation();
  const preview = useMergePairing((s) => s.mergePreview);
  const mergeType = useMergePairing((s) => s.mergeType);
  const setMergeType = useMergePairing((s) => s.setMergeType);
  const primaryName = useFileStore((s) => s.files.find((f) => f.id === s.selectedFileId)?.name ?? null);
  const secondaryId = useMergePairing((s) => s.mergeSecondaryId);
  const partnerName = useFileStore((s) => s.files.find((f) => f.id === secondaryId)?.name ?? null);
  const waiting = busy || preview === null;

  return (
    <div className="m-2 flex items-center gap-3 rounded-lg border bg-card px-3 py-2 shadow-sm" data-testid="merge-preview-bar">
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex min-w-0 flex-wrap items-center gap-2 text-sm">
          {mergeType !== null && (
            <MergeTypeToggle
              mergeType={mergeType}
              onToggle={() => setMergeType(mergeType === 'Sequential' ? 'Overlay' : 'Sequential')}
            />
          )}
          <TrackName color={comparisonColors.primary} name={primaryName ?? t('merge.primary_label')} />
          <span className="text-muted-foreground">+</span>
          <TrackName color={comparisonColors.secondary} name={partnerName ?? t('merge.secondary_label')} />
        </div>
        {preview !== null && (
          <div className="flex flex-wrap items-center gap-3 text-xs text-muted-foreground" data-testid="merge-preview-summary">
            <span className="text-foreground" data-testid="merge-point-count">
              {`${preview.merged_points.length} ${t('editing.selection_stats.points_unit')}`}
            </span>
            {preview.primary_channels.length > 0 && (
              <span>{t('merge.primary_summary', { channels: formatChannelList(preview.primary_channels) })}</span>
            )}
            {preview.secondary_channels.length > 0 && (
              <span>{t('merge.secondary_summary', { channels: formatChannelList(preview.secondary_channels) })}</span>
            )}
          </div>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <Button variant="outline" size="sm" onClick={onCancel}>
          {t('common.cancel')}
        </Button>
        <Button size="sm" disabled={waiting} onClick={onMerge} data-testid="merge-button">
          {waiting && <LoaderCircle className="animate-spin" />}
          {t(waiting ? 'merge.merging' : 'merge.merge_button')}
        </Button>
      </div>
    </div>
  );
}
