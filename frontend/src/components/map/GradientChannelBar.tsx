import { useTranslation } from 'react-i18next';
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '@/components/ui/tooltip';
import { mergeClasses } from '@/lib/utils';
import { CHANNEL_NAMES } from '@/lib/channels';
import { channelColors } from '@/lib/trackColors';
import { takenChannelColumn } from '@/lib/trackColumns';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { gradientChannelKey } from '@/translations';
import { useViewStore, type GradientChannel } from '@/stores/useViewStore';

/** The channels that at least one point has a value for, in the bar's order. */
export function offeredChannels(points: readonly TrackViewPoint[]): GradientChannel[] {
  // A long track's columns are taken as it is read, and its point objects are made only when
  // read: those columns are searched. Other points are searched as objects, which stops at the
  // first value instead of taking a whole column for it.
  return CHANNEL_NAMES.filter((channel) => {
    const taken = takenChannelColumn(points, channel);
    return taken ? taken.some((v) => v === v) : points.some((p) => p[channel] !== null);
  });
}

/** The buttons under the map that choose the channel colouring the line. */
export function GradientChannelBar({ channels }: { channels: readonly GradientChannel[] }) {
  const { t } = useTranslation();
  const active = useViewStore((s) => s.activeGradientChannel);
  const setActive = useViewStore((s) => s.setActiveGradientChannel);
  if (channels.length < 2) return null;
  return (
    <TooltipProvider>
      <div className="flex shrink-0 flex-wrap items-center gap-1 border-t px-2 py-1" data-testid="gradient-channel-bar">
        {channels.map((channel) => {
          const label = t(gradientChannelKey(channel));
          const chosen = channel === active;
          return (
            <Tooltip key={channel}>
              <TooltipTrigger asChild>
                <button
                  type="button"
                  data-channel={channel}
                  aria-pressed={chosen}
                  className={mergeClasses(
                    'rounded-md px-2 py-0.5 text-xs font-medium transition-colors',
                    chosen ? 'text-white shadow-sm' : 'text-muted-foreground hover:bg-accent',
                  )}
                  style={chosen ? { backgroundColor: channelColors[channel] } : undefined}
                  onClick={() => setActive(channel)}
                >
                  {label}
                </button>
              </TooltipTrigger>
              <TooltipContent>{t('map.gradient_tooltip', { channel: label })}</TooltipContent>
            </Tooltip>
          );
        })}
      </div>
    </TooltipProvider>
  );
}
