import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { ClockIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { sendEdit } from '@/hooks/useMetadataEditor';
import { applyEditResult } from '@/lib/editResult';
import { commands } from '@/lib/nativeCommands';
import { parseShiftSeconds } from '@/lib/trackMetadata';

export interface ShiftTimestampsProps {
  trackId: string;
  /** The field's text, kept by the popover so that it outlives the popover's closing. */
  text: string;
  onTextChange: (text: string) => void;
}

/** Moves every time of the track by the whole seconds typed. */
export function ShiftTimestamps({ trackId, text, onTextChange }: ShiftTimestampsProps) {
  const { t } = useTranslation();
  const seconds = parseShiftSeconds(text);
  const canShift = text !== '' && Number.isFinite(seconds) && seconds !== 0;

  const shift = async () => {
    if (!canShift) return;
    const result = await sendEdit('shift_timestamps', trackId, () => commands.shiftTimestamps(trackId, seconds));
    if (result === null) return;
    if (result.status === 'ok') {
      applyEditResult(result.data);
      onTextChange('');
      toast.success(t('metadata.success.shifted', { seconds: String(seconds) }));
    } else {
      toast.error(t('metadata.errors.shift_failed'));
    }
  };
  const apply = () => void shift().catch(() => {});

  return (
    <div className="space-y-2">
      <div className="flex items-center gap-1 text-sm">
        <ClockIcon className="size-4 text-muted-foreground" />
        {t('metadata.shift_timestamps')}
      </div>
      <div className="flex gap-2">
        <Input
          type="number"
          className="h-8 text-sm"
          data-testid="metadata-shift-input"
          placeholder={t('metadata.shift_placeholder')}
          value={text}
          onChange={(e) => onTextChange(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              apply();
            }
          }}
        />
        <Button variant="outline" size="sm" disabled={!canShift} data-testid="metadata-shift-apply" onClick={apply}>
          {t('common.apply')}
        </Button>
      </div>
    </div>
  );
}
