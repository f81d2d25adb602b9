import { UploadIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { mergeClasses } from '@/lib/utils';

export interface EmptyStateProps {
  isDragging: boolean;
  onImportClick: () => void;
}

export function EmptyState({ isDragging, onImportClick }: EmptyStateProps) {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-full items-center justify-center p-6">
      <div
        data-testid="empty-state"
        data-dragging={isDragging}
        className={mergeClasses(
          'flex w-full max-w-md flex-col items-center gap-4 rounded-xl border-2 border-dashed p-10 text-center transition-colors',
          isDragging
            ? 'border-primary bg-primary/5'
            : 'border-muted-foreground/25 hover:border-muted-foreground/50',
        )}
      >
        <div
          className={mergeClasses(
            'flex size-16 items-center justify-center rounded-full',
            isDragging ? 'bg-primary/10' : 'bg-muted',
          )}
        >
          <UploadIcon className={mergeClasses('size-10', isDragging ? 'text-primary' : 'text-muted-foreground')} />
        </div>
        <h2 className="text-lg font-semibold">{t('empty_state.drop_files')}</h2>
        <p className="text-sm text-muted-foreground">{t('empty_state.or_click')}</p>
        <Button variant="secondary" size="lg" onClick={onImportClick}>
          {t('empty_state.import_button')}
        </Button>
      </div>
    </div>
  );
}
