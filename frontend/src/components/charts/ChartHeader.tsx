import { useTranslation } from 'react-i18next';
import { channelSpec, type Channel } from '@/lib/channels';
import { formatChartValue } from '@/lib/chartSeries';

/**
 * A chart's title row: its colour and title, and the average and maximum of its values; without
 * them (a chart not drawn yet) the title alone, in a row of the same height.
 */
export function ChartHeader({
  title,
  color,
  unit,
  channel,
  average,
  maximum,
}: {
  title: string;
  color: string;
  unit: string;
  channel: Channel;
  average?: number | null;
  maximum?: number | null;
}) {
  const { t } = useTranslation();
  return (
    <div className="mb-2 flex items-center justify-between gap-2">
      <div className="flex items-center gap-2">
        <span className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: color }} />
        <span className="text-sm font-medium">{title}</span>
      </div>
      {average !== undefined && maximum !== undefined && (
        <span className="text-xs text-muted-foreground" data-testid={`chart-stats-${channelSpec(channel).chartKey}`}>
          {`${t('charts.avg')}: ${formatChartValue(average, channel)} ${unit} | ${t('charts.max')}: ${formatChartValue(maximum, channel)} ${unit}`}
        </span>
      )}
    </div>
  );
}
