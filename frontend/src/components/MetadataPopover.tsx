import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { InfoIcon } from 'lucide-react';
import type { TrackSummary } from '@/lib/nativeCommands';
import { DateRow } from '@/components/metadata/DateRow';
import { DescriptionRow } from '@/components/metadata/DescriptionRow';
import { EditableRow, FIELD_LABEL } from '@/components/metadata/EditableRow';
import { ShiftTimestamps } from '@/components/metadata/ShiftTimestamps';
import { TextFieldEditor } from '@/components/metadata/TextFieldEditor';
import { TrackFacts } from '@/components/metadata/TrackFacts';
import { TypeRow } from '@/components/metadata/TypeRow';
import { Button } from '@/components/ui/button';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/popover';
import { Separator } from '@/components/ui/separator';
import { useMetadataEditor } from '@/hooks/useMetadataEditor';
import { shownName } from '@/lib/shownName';
import { nameOrUntitled } from '@/lib/trackMetadata';

export interface MetadataPopoverProps {
  summary: TrackSummary;
}

/** The track's details behind the header's information button, with its name, type, start and description editors. */
export function MetadataPopover({ summary }: MetadataPopoverProps) {
  const { t } = useTranslation();
  // Both live as long as the header, not the popover's content: they outlast its closing.
  const editor = useMetadataEditor(summary.id);
  const [shiftText, setShiftText] = useState('');

  return (
    <Popover onOpenChange={(isOpen) => !isOpen && editor.close()}>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="icon-sm" data-testid="metadata-button" aria-label={t('metadata.activity_name')}>
          <InfoIcon className="size-4" />
        </Button>
      </PopoverTrigger>
      <PopoverContent
        align="end"
        className="z-[10000] w-80 space-y-3"
        data-testid="metadata-popover"
        // Escape in an open editor leaves the editor, not the popover.
        onEscapeKeyDown={(e) => editor.isOpen() && e.preventDefault()}
      >
        <div className="space-y-1">
          <div className={FIELD_LABEL}>{t('metadata.activity_name')}</div>
          {editor.field === 'name' ? (
            <TextFieldEditor editor={editor} field="name" placeholder={t('metadata.activity_name_placeholder')} />
          ) : (
            <EditableRow autoFocus={editor.returnFocus === 'name'} testId="metadata-name" onEdit={() => editor.open('name', summary.name ?? '')}>
              {shownName(nameOrUntitled(summary.name, t('sidebar.untitled')))}
            </EditableRow>
          )}
        </div>
        <Separator />
        <TypeRow editor={editor} summary={summary} />
        <DateRow editor={editor} summary={summary} />
        <DescriptionRow editor={editor} />
        <Separator />
        <ShiftTimestamps trackId={summary.id} text={shiftText} onTextChange={setShiftText} />
        <Separator />
        <TrackFacts summary={summary} />
      </PopoverContent>
    </Popover>
  );
}
