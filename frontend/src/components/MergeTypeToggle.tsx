import { ArrowRightLeft, Layers } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import type { MergeType } from '@/lib/nativeCommands';

/** The merge type that Merge will send; a click turns it to the other one. */
export function MergeTypeToggle({ mergeType, onToggle }: { mergeType: MergeType; onToggle: () => void }) {
  const { t } = useTranslation();
  const Icon = mergeType === 'Sequential' ? ArrowRightLeft : Layers;
  return (
    <Button
      variant="outline"
      size="xs"
      title={t('merge.type_toggle_tooltip')}
      data-testid="merge-type-toggle"
      data-merge-type={mergeType}
      onClick={onToggle}
    >
      <Icon />
      {t(mergeType === 'Sequential' ? 'merge.type_sequential' : 'merge.type_overlay')}
    </Button>
  );
}
