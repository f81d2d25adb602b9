import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { CalendarIcon } from 'lucide-react';
import type { TrackSummary } from '@/lib/nativeCommands';
import { EditableRow } from '@/components/metadata/EditableRow';
import { StartTimeInput } from '@/components/metadata/StartTimeInput';
import type { MetadataEditor } from '@/hooks/useMetadataEditor';
import { formatDate } from '@/lib/formatters';
import { parseDateTimeLocal, toDateTimeLocalValue, trackStartTime } from '@/lib/trackMetadata';

/** The start date and time, shown whole in every language, with its editor. */
export function DateRow({ editor, summary }: { editor: MetadataEditor; summary: TrackSummary }) {
  const { t, i18n } = useTranslation();
  const start = trackStartTime(summary);
  const commit = async (text: string): Promise<void> => {
    if (text === '') {
      editor.close();
      return;
    }
    const date = parseDateTimeLocal(text);
    if (date === null) {
      toast.error(t('metadata.errors.invalid_start_time'));
      return;
    }
    // A failed call rejects, so the editor stays open for another try.
    await editor.update('start_time', date.toISOString(), 'metadata.errors.update_start_time_failed');
  };
  return (
    <div className="flex items-center justify-between gap-2 text-sm">
      <span className="flex shrink-0 items-center gap-1 text-muted-foreground">
        <CalendarIcon className="size-4" />
        {t('metadata.date')}
      </span>
      {editor.field === 'start_time' ? (
        <StartTimeInput initialValue={editor.value} onCommit={commit} onCancel={editor.close} />
      ) : (
        <span className="min-w-0 flex-1">
          <EditableRow autoFocus={editor.returnFocus === 'start_time'} testId="metadata-date" wrap onEdit={() => editor.open('start_time', toDateTimeLocalValue(start))}>
            {formatDate(start, { includeTime: true, locale: i18n.language })}
          </EditableRow>
        </span>
      )}
    </div>
  );
}
