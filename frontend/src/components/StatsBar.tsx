import type { ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { ActivityIcon, ClockIcon, MapPinIcon, TrendingUpIcon } from 'lucide-react';
import { formatDistance, formatDuration } from '@/lib/formatters';
import type { TrackSummary } from '@/lib/nativeCommands';
import { activityTypeLabel, formatElevationGain } from '@/lib/trackMetadata';

export interface StatsBarProps {
  summary: TrackSummary;
  /** Metres climbed, from the fetched points; absent when nothing was climbed. */
  elevationGain?: number | null;
}

function StatItem({ icon: Icon, label, value, id }: { icon: ComponentType<{ className?: string }>; label: string; value: string; id: string }) {
  return (
    <div className="flex items-center gap-2" data-testid={`stat-${id}`}>
      <Icon className="size-4 text-muted-foreground" />
      <span className="text-xs text-muted-foreground">{label}</span>
      <span className="text-sm font-medium" data-testid={`stat-${id}-value`}>
        {value}
      </span>
    </div>
  );
}

/** The whole track's figures, above the editing toolbar. */
export function StatsBar({ summary, elevationGain }: StatsBarProps) {
  const { t, i18n } = useTranslation();
  return (
    <div className="flex flex-wrap items-center gap-x-6 gap-y-2 border-b bg-card px-4 py-2" data-testid="stats-bar">
      <StatItem icon={MapPinIcon} id="distance" label={t('stats.distance')} value={formatDistance(summary.distance_meters, '--', i18n.language)} />
      <StatItem icon={ClockIcon} id="duration" label={t('stats.duration')} value={formatDuration(summary.duration_seconds)} />
      <StatItem icon={TrendingUpIcon} id="elevation" label={t('stats.elevation')} value={formatElevationGain(elevationGain)} />
      <StatItem icon={ActivityIcon} id="activity" label={t('stats.activity')} value={activityTypeLabel(t, summary.activity_type)} />
    </div>
  );
}
