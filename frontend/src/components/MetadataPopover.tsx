import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { CalendarIcon, CheckIcon, ClockIcon, FileTextIcon, HashIcon, InfoIcon, LayersIcon, PencilIcon, XIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/popover';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Separator } from '@/components/ui/separator';
import { applyEditResult } from '@/lib/editResult';
import { formatDate, shortenPath } from '@/lib/formatters';
import { type CommandResult, commands, type EditResult, type TrackSummary } from '@/lib/nativeCommands';
import {
  activityTypeLabel,
  activityTypes,
  isActivityType,
  parseDateTimeLocal,
  parseShiftSeconds,
  toDateTimeLocalValue,
} from '@/lib/trackMetadata';
import { trackOperation, type TrackOperationName } from '@/lib/trackOperation';
import { channelKey, type TranslationKey } from '@/translations';

export type MetadataField = 'name' | 'activity_type' | 'start_time' | 'description';

export interface MetadataPopoverProps {
  summary: TrackSummary;
}

/** Sends one edit of the track; null when nothing was sent because another edit is still running. */
function sendEdit(
  operation: TrackOperationName,
  trackId: string,
  call: () => Promise<CommandResult<EditResult>>,
): Promise<CommandResult<EditResult> | null> {
  return trackOperation(operation, call, [trackId]);
}

export interface StartTimeInputProps {
  initialValue: string;
  onCommit: (value: string) => Promise<void>;
  onCancel: () => void;
}

/**
 * The start-time editor. The input shows only the minute, so committing it untouched would cut
 * the seconds off the track's start: leaving it without a change is a cancel.
 */
export function StartTimeInput({ initialValue, onCommit, onCancel }: StartTimeInputProps) {
  const { t } = useTranslation();
  const [value, setValue] = useState(initialValue);
  const [pending, setPending] = useState(false);
  const guard = useRef(false);

  const cancel = () => {
    guard.current = true;
    onCancel();
  };

  const commit = (input: HTMLInputElement) => {
    if (guard.current) return;
    if (value === initialValue) {
      cancel();
      return;
    }
    if (value === '' || input.validity.badInput || parseDateTimeLocal(value) === null) {
      toast.error(t('metadata.errors.invalid_start_time'));
      return;
    }
    guard.current = true;
    setPending(true);
    onCommit(value)
      .catch(() => {
        guard.current = false;
        toast.error(t('metadata.errors.update_start_time_failed'));
      })
      .finally(() => setPending(false));
  };

  return (
    <Input
      type="datetime-local"
      className="h-7 text-sm"
      aria-label={t('metadata.date')}
      data-testid="metadata-start-time-input"
      autoFocus
      disabled={pending}
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onBlur={(e) => commit(e.currentTarget)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          commit(e.currentTarget);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          cancel();
        }
      }}
    />
  );
}

function EditableRow({ children, onEdit, testId }: { children: ReactNode; onEdit: () => void; testId: string }) {
  return (
    <button
      type="button"
      className="group flex w-full min-w-0 items-center justify-between gap-2 rounded-sm text-left text-sm hover:bg-accent/50"
      data-testid={testId}
      onClick={onEdit}
    >
      <span className="min-w-0 truncate">{children}</span>
      <PencilIcon className="size-3 shrink-0 opacity-0 transition-opacity group-hover:opacity-60" />
    </button>
  );
}

const channels = [
  ['heart_rate', 'has_heart_rate'],
  ['power', 'has_power'],
  ['cadence', 'has_cadence'],
  ['elevation', 'has_elevation'],
  ['temperature', 'has_temperature'],
  ['speed', 'has_speed'],
] as const;

/** The track's details behind the header's information button, with its name, type, start and description editors. */
export function MetadataPopover({ summary }: MetadataPopoverProps) {
  const { t, i18n } = useTranslation();
  const [editingField, setEditingField] = useState<MetadataField | null>(null);
  const [editValue, setEditValue] = useState('');
  const [shiftInput, setShiftInput] = useState('');
  // What the open editor showed when it opened: an editor left unchanged sends nothing.
  const openedWith = useRef('');
  // The field whose editor has already been left, so the blur that follows Enter or Escape is ignored.
  const editing = useRef<MetadataField | null>(null);

  const open = (field: MetadataField, value: string) => {
    openedWith.current = value;
    editing.current = field;
    setEditValue(value);
    setEditingField(field);
  };
  const close = () => {
    editing.current = null;
    setEditingField(null);
  };

  const update = async (field: MetadataField, value: string | null, failedKey: TranslationKey): Promise<void> => {
    const result = await sendEdit('update_metadata', summary.id, () => commands.updateMetadata(summary.id, field, value));
    if (result !== null) {
      if (result.status === 'ok') applyEditResult(result.data);
      else toast.error(t(failedKey));
    }
    close();
  };

  const commitText = (field: 'name' | 'description') => {
    if (editing.current !== field) return;
    editing.current = null;
    if (editValue === openedWith.current) {
      close();
      return;
    }
    void update(field, editValue === '' ? null : editValue, 'metadata.errors.update_failed').catch(close);
  };

  const textKeys = (field: 'name' | 'description') => (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commitText(field);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  };

  const textEditor = (field: 'name' | 'description', placeholder: string) => (
    <Input
      autoFocus
      className="h-7 text-sm"
      data-testid={`metadata-${field}-input`}
      placeholder={placeholder}
      value={editValue}
      onChange={(e) => setEditValue(e.target.value)}
      onBlur={() => commitText(field)}
      onKeyDown={textKeys(field)}
    />
  );

  const preselectedType = isActivityType(summary.activity_type) ? summary.activity_type : summary.activity_type === null ? 'Other' : '';

  const pickType = (value: string) => {
    if (value === preselectedType) {
      close();
      return;
    }
    void update('activity_type', value, 'metadata.errors.update_activity_type_failed').catch(close);
  };

  const commitStartTime = async (text: string): Promise<void> => {
    if (text === '') {
      close();
      return;
    }
    const date = parseDateTimeLocal(text);
    if (date === null) {
      toast.error(t('metadata.errors.invalid_start_time'));
      return;
    }
    // A failed call rejects, so the editor stays open for another try.
    await update('start_time', date.toISOString(), 'metadata.errors.update_start_time_failed');
  };

  const shiftValue = parseShiftSeconds(shiftInput);
  const canShift = shiftInput !== '' && Number.isFinite(shiftValue) && shiftValue !== 0;

  const applyShift = async () => {
    if (!canShift) return;
    const offset = shiftValue;
    const result = await sendEdit('shift_timestamps', summary.id, () => commands.shiftTimestamps(summary.id, offset));
    if (result === null) return;
    if (result.status === 'ok') {
      applyEditResult(result.data);
      setShiftInput('');
      toast.success(t('metadata.success.shifted', { seconds: String(offset) }));
    } else {
      toast.error(t('metadata.errors.shift_failed'));
    }
  };

  const label = 'text-xs font-medium uppercase tracking-wide text-muted-foreground';

  return (
    <Popover onOpenChange={(isOpen) => !isOpen && close()}>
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
        onEscapeKeyDown={(e) => editing.current !== null && e.preventDefault()}
      >
        <div className="space-y-1">
          <div className={label}>{t('metadata.activity_name')}</div>
          {editingField === 'name' ? (
            textEditor('name', t('metadata.activity_name_placeholder'))
          ) : (
            <EditableRow testId="metadata-name" onEdit={() => open('name', summary.name ?? '')}>
              {summary.name ?? t('sidebar.untitled')}
            </EditableRow>
          )}
        </div>
        <Separator />
        <div className="flex items-center justify-between gap-2 text-sm">
          <span className="text-muted-foreground">{t('metadata.type')}</span>
          {editingField === 'activity_type' ? (
            <Select defaultOpen defaultValue={preselectedType || undefined} onValueChange={pickType} onOpenChange={(o) => !o && close()}>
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
              <EditableRow testId="metadata-type" onEdit={() => open('activity_type', summary.activity_type ?? 'Other')}>
                {activityTypeLabel(t, summary.activity_type)}
              </EditableRow>
            </span>
          )}
        </div>
        <div className="flex items-center justify-between gap-2 text-sm">
          <span className="flex items-center gap-1 text-muted-foreground">
            <CalendarIcon className="size-4" />
            {t('metadata.date')}
          </span>
          {editingField === 'start_time' ? (
            <StartTimeInput initialValue={editValue} onCommit={commitStartTime} onCancel={close} />
          ) : (
            <span className="max-w-[60%]">
              <EditableRow testId="metadata-date" onEdit={() => open('start_time', toDateTimeLocalValue(summary.start_time))}>
                {formatDate(summary.start_time, { includeTime: true, locale: i18n.language })}
              </EditableRow>
            </span>
          )}
        </div>
        <div className="space-y-1">
          <div className={label}>{t('metadata.description')}</div>
          {editingField === 'description' ? (
            textEditor('description', t('metadata.description_input_placeholder'))
          ) : (
            <EditableRow testId="metadata-description" onEdit={() => open('description', '')}>
              <span className="text-muted-foreground italic">{t('metadata.description_placeholder')}</span>
            </EditableRow>
          )}
        </div>
        <Separator />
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
              value={shiftInput}
              onChange={(e) => setShiftInput(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  void applyShift().catch(() => {});
                }
              }}
            />
            <Button variant="outline" size="sm" disabled={!canShift} data-testid="metadata-shift-apply" onClick={() => void applyShift().catch(() => {})}>
              {t('common.apply')}
            </Button>
          </div>
        </div>
        <Separator />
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
          <div className={label}>{t('metadata.data_channels')}</div>
          <div className="grid grid-cols-2 gap-1 text-sm">
            {channels.map(([key, flag]) => (
              <div key={key} className={summary[flag] ? 'flex items-center gap-1' : 'flex items-center gap-1 opacity-50'} data-testid={`channel-${key}`} data-present={summary[flag]}>
                {summary[flag] ? <CheckIcon className="size-3 text-green-600" /> : <XIcon className="size-3" />}
                {t(channelKey(key))}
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
      </PopoverContent>
    </Popover>
  );
}
