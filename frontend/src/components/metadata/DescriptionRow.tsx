import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Trash2Icon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { EditableRow, FIELD_LABEL } from '@/components/metadata/EditableRow';
import { TextFieldEditor } from '@/components/metadata/TextFieldEditor';
import type { MetadataEditor } from '@/hooks/useMetadataEditor';

/**
 * The description: the track's own is never shown, so the editor opens empty and a new text
 * replaces it. Leaving the editor untouched keeps it; only the remove button takes it away.
 */
export function DescriptionRow({ editor }: { editor: MetadataEditor }) {
  const { t } = useTranslation();
  const remove = async () => {
    if (await editor.update('description', null, 'metadata.errors.update_failed')) {
      toast.success(t('metadata.success.description_removed'));
    }
  };
  return (
    <div className="space-y-1">
      <div className={FIELD_LABEL}>{t('metadata.description')}</div>
      {editor.field === 'description' ? (
        <TextFieldEditor editor={editor} field="description" placeholder={t('metadata.description_input_placeholder')} />
      ) : (
        <div className="flex items-center gap-1">
          <EditableRow autoFocus={editor.returnFocus === 'description'} testId="metadata-description" onEdit={() => editor.open('description', '')}>
            <span className="text-muted-foreground italic">{t('metadata.description_placeholder')}</span>
          </EditableRow>
          <Button
            variant="ghost"
            size="icon-xs"
            data-testid="metadata-description-remove"
            aria-label={t('metadata.remove_description')}
            title={t('metadata.remove_description')}
            onClick={() => void remove().catch(() => {})}
          >
            <Trash2Icon />
          </Button>
        </div>
      )}
    </div>
  );
}
