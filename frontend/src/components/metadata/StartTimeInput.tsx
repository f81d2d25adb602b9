import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Input } from '@/components/ui/input';
import { parseDateTimeLocal } from '@/lib/trackMetadata';

export interface StartTimeInputProps {
  initialValue: string;
  onCommit: (value: string) => Promise<void>;
  onCancel: () => void;
}

/**
 * The start-time editor. The input shows only the minute, so committing it untouched would cut
 * the seconds off the track's start: leaving it without a change is a cancel. An entry begun
 * but not finished reads as the empty text, like no entry at all, and only the input's own
 * report tells the two apart: a begun entry is a change, and an invalid one.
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
    const unfinished = input.validity.badInput;
    if (value === initialValue && !unfinished) {
      cancel();
      return;
    }
    if (value === '' || unfinished || parseDateTimeLocal(value) === null) {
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
