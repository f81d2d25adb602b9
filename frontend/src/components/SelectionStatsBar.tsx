import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { formatSelectionDistance, selectionStats } from '@/lib/selectionStats';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { usePicks } from '@/stores/editing/picks';
import { useTool } from '@/stores/editing/tool';

export interface SelectionStatsBarProps {
  data: readonly TrackViewPoint[];
  onApply: () => void;
  onCancel: () => void;
}

/** The card that says what the pending edit will remove or make, with Cancel and Apply. */
export function SelectionStatsBar({ data, onApply, onCancel }: SelectionStatsBarProps) {
  const { t } = useTranslation();
  const activeTool = useTool((s) => s.activeTool);
  const selectionStart = usePicks((s) => s.selectionStart);
  const selectionEnd = usePicks((s) => s.selectionEnd);
  const markedPoints = usePicks((s) => s.markedPoints);

  const stats = useMemo(
    () =>
      selectionStats({ activeTool, selectionStart, selectionEnd, markedPoints }, data.length, (i) => data[i].distance),
    [activeTool, selectionStart, selectionEnd, markedPoints, data],
  );
  if (stats === null) return null;

  return (
    <div
      className="mx-2 my-2 flex items-center justify-between gap-4 rounded-lg border bg-card px-4 py-2 shadow-sm"
      data-testid="selection-stats"
    >
      <div className="min-w-0">
        <div className="text-xs text-muted-foreground" data-testid="selection-label">
          {t(stats.labelKey)}
        </div>
        <div className="text-sm">
          <span className="font-medium" data-testid="selection-count">
            {stats.pointCount} {t('editing.selection_stats.points_unit')}
          </span>
          {stats.distance !== null && (
            <span className="ml-2 text-muted-foreground" data-testid="selection-distance">
              {formatSelectionDistance(stats.distance)}
            </span>
          )}
        </div>
        <div className="text-xs text-muted-foreground" data-testid="selection-description">
          {t(stats.descriptionKey, stats.descriptionValues)}
        </div>
      </div>
      <div className="flex shrink-0 gap-2">
        <Button variant="outline" size="sm" onClick={onCancel}>
          {t('common.cancel')}
        </Button>
        <Button variant="destructive" size="sm" onClick={onApply}>
          {t('common.apply')}
        </Button>
      </div>
    </div>
  );
}
