import { useTranslation } from 'react-i18next';
import type { ChannelSpec } from '@/lib/channels';
import { ChartHeader } from './ChartHeader';

/**
 * A chart's card before its first drawing: its title over the room its plot takes, the same
 * size as the drawn chart, so that nothing moves when the drawing comes.
 */
export function PendingChart({ spec, height }: { spec: ChannelSpec; height: number }) {
  const { t } = useTranslation();
  return (
    <div data-chart-channel={spec.chartKey} className="rounded-lg border bg-card p-4">
      <ChartHeader title={t(spec.titleKey)} color={spec.color} unit={spec.unit} channel={spec.channel} />
      <div style={{ height }} />
    </div>
  );
}
