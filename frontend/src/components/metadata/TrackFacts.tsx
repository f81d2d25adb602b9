import { useTranslation } from 'react-i18next';
import { CheckIcon, FileTextIcon, HashIcon, LayersIcon, XIcon } from 'lucide-react';
import type { TrackSummary } from '@/lib/nativeCommands';
import { FIELD_LABEL } from '@/components/metadata/EditableRow';
import { Separator } from '@/components/ui/separator';
import { shortenPath } from '@/lib/formatters';
import { CHANNELS } from '@/lib/channels';
import { channelKey } from '@/translations';

const channels = [...CHANNELS].sort((a, b) => a.factsPlace - b.factsPlace);

/** What the track holds and where it came from: the counts, the channels and the source path. */
export function TrackFacts({ summary }: { summary: TrackSummary }) {
  const { t } = useTranslation();
  return (
    <>
      <div className="space-y-1 text-sm">
        <div className="flex items-center justify-between">
          <span className="flex items-center gap-1 text-muted-foreground">
            <HashIcon className="size-4" />
            {t('metadata.points')}
          </span>
          <span data-testid="metadata-points">{summary.point_count.toLocaleString()}</span>
        </div>
        <div className="flex items-center justify-between">
          <span className="flex items-center gap-1 text-muted-foreground">
            <LayersIcon className="size-4" />
            {t('metadata.segments')}
          </span>
          <span data-testid="metadata-segments">{String(summary.segment_count)}</span>
        </div>
      </div>
      <Separator />
      <div className="space-y-1">
        <div className={FIELD_LABEL}>{t('metadata.data_channels')}</div>
        <div className="grid grid-cols-2 gap-1 text-sm">
          {channels.map(({ channel, flag }) => (
            <div key={channel} className={summary[flag] ? 'flex items-center gap-1' : 'flex items-center gap-1 opacity-50'} data-testid={`channel-${channel}`} data-present={summary[flag]}>
              {summary[flag] ? <CheckIcon className="size-3 text-green-600" /> : <XIcon className="size-3" />}
              {t(channelKey(channel))}
            </div>
          ))}
        </div>
      </div>
      {summary.source_path !== null && (
        <>
          <Separator />
          <div className="flex items-start gap-1 text-xs break-all text-muted-foreground" title={summary.source_path} data-testid="metadata-source-path">
            <FileTextIcon className="size-3 shrink-0" />
            {shortenPath(summary.source_path)}
          </div>
        </>
      )}
    </>
  );
}
