import { useTranslation } from 'react-i18next';
import type { TrackSummary } from '@/lib/nativeCommands';
import { EditableRow } from '@/components/metadata/EditableRow';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import type { MetadataEditor } from '@/hooks/useMetadataEditor';
import { activityTypeLabel, activityTypes, isActivityType } from '@/lib/trackMetadata';

/** The activity type, whose editor is a list opened at once; picking the preselected entry sends nothing. */
export function TypeRow({ editor, summary }: { editor: MetadataEditor; summary: TrackSummary }) {
  const { t } = useTranslation();
  // A type text of the file's own that is not in the list preselects nothing, so any pick sends.
  const preselected = isActivityType(summary.activity_type) ? summary.activity_type : summary.activity_type === null ? 'Other' : '';
  const pick = (value: string) => {
    if (value === preselected) {
      editor.close();
      return;
    }
    void editor.update('activity_type', value, 'metadata.errors.update_activity_type_failed').catch(editor.close);
  };
  return (
    <div className="flex items-center justify-between gap-2 text-sm">
      <span className="text-muted-foreground">{t('metadata.type')}</span>
      {editor.field === 'activity_type' ? (
        <Select defaultOpen defaultValue={preselected || undefined} onValueChange={pick} onOpenChange={(o) => !o && editor.close()}>
          <SelectTrigger size="sm" className="w-32 text-xs" data-testid="metadata-type-select">
            <SelectValue />
          </SelectTrigger>
          <SelectContent className="z-[10001]">
            {activityTypes.map((type) => (
              <SelectItem key={type} value={type}>
                {activityTypeLabel(t, type)}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      ) : (
        <span className="max-w-[60%]">
          <EditableRow autoFocus={editor.returnFocus === 'activity_type'} testId="metadata-type" onEdit={() => editor.open('activity_type', summary.activity_type ?? 'Other')}>
            {activityTypeLabel(t, summary.activity_type)}
          </EditableRow>
        </span>
      )}
    </div>
  );
}
