import { Merge } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { MergePreviewBar } from '@/components/MergePreviewBar';
import { commandErrorText, commands, type CommandError } from '@/lib/nativeCommands';
import { trackOperation } from '@/lib/trackOperation';
import { mergePairing, useMergePairing } from '@/stores/editing/merge';
import { tool, useTool } from '@/stores/editing/tool';
import { undoState } from '@/stores/editing/undo';
import { useFileStore } from '@/stores/useFileStore';

/** The native message of a refused preview or merge, else the id it could not find, else `fallback`. */
function refusal(error: CommandError, fallback: string): string {
  return commandErrorText(error, ['EditError', 'TrackNotFound'], fallback);
}

function unpair(): void {
  mergePairing().clearMergePairing();
}

/**
 * Asks for the preview of the pair once per pair, and drops an answer that comes after the pair,
 * the selection or the tool has changed (a change of the selection ends the pair in the editing
 * store). A pair set to the selected track itself, or whose partner was closed, is undone without
 * asking anything.
 */
function usePreview(): void {
  const { t } = useTranslation();
  const active = useTool((s) => s.activeTool === 'merge');
  const primaryId = useFileStore((s) => s.selectedFileId);
  const secondaryId = useMergePairing((s) => s.mergeSecondaryId);
  const hasPreview = useMergePairing((s) => s.mergePreview !== null);
  const partnerOpen = useFileStore((s) => secondaryId === null || s.files.some((f) => f.id === secondaryId));

  useEffect(() => {
    if (!active || primaryId === null || secondaryId === null) return;
    if (primaryId === secondaryId || !partnerOpen) {
      unpair();
      return;
    }
    if (hasPreview) return;
    let current = true;
    commands.previewMerge(primaryId, secondaryId).then(
      (result) => {
        if (!current) return;
        const editing = mergePairing();
        if (result.status === 'ok') {
          editing.setMergePreview(result.data);
          editing.setMergeType(result.data.merge_type);
          return;
        }
        toast.error(refusal(result.error, t('merge.toasts.failed')));
        editing.setMergeSecondaryId(null);
      },
      // A call that did not get through leaves the bar waiting until Cancel or another tool.
      () => {},
    );
    return () => {
      current = false;
    };
  }, [active, primaryId, secondaryId, hasPreview, partnerOpen, t]);
}

/** The merge tool's bar: the pairing prompt, then the preview with Cancel and Merge. */
export function MergeController() {
  const { t } = useTranslation();
  const active = useTool((s) => s.activeTool === 'merge');
  const paired = useMergePairing((s) => s.mergeSecondaryId !== null);
  const [busy, setBusy] = useState(false);
  usePreview();

  const merge = async () => {
    // The pairing ends with any change of the selected track, so a preview on screen is always
    // that of the selected track and this partner: without one there is nothing to merge.
    const primaryId = useFileStore.getState().selectedFileId;
    const { mergeSecondaryId: secondaryId, mergeType, mergePreview } = mergePairing();
    if (primaryId === null || secondaryId === null || mergeType === null || mergePreview === null) return;
    if (primaryId === secondaryId) {
      unpair();
      return;
    }
    setBusy(true);
    try {
      const result = await trackOperation('merge', () => commands.mergeTracks(primaryId, secondaryId, mergeType), [
        primaryId,
        secondaryId,
      ]);
      if (result === null) return;
      if (result.status !== 'ok') {
        toast.error(refusal(result.error, t('merge.toasts.merge_failed')));
        return;
      }
      const { merged, primary_id, secondary_id } = result.data;
      const files = useFileStore.getState();
      files.handleMerge(primary_id, secondary_id, merged);
      undoState().setPendingMergeUndo({ primaryId: primary_id, secondaryId: secondary_id, mergedId: merged.id });
      files.incrementDataVersion();
      unpair();
      tool().setActiveTool(null);
      toast.success(t('merge.toasts.success'));
    } catch {
      // trackOperation has reported the failed call; the pair stays for another try.
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    unpair();
    tool().setActiveTool(null);
  };

  if (!active) return null;
  if (!paired) {
    return (
      <div
        className="m-2 flex items-center gap-2 rounded-lg border border-dashed bg-card/50 px-3 py-2 text-sm text-muted-foreground"
        data-testid="merge-prompt"
      >
        <Merge className="size-4 shrink-0" />
        <span>{t('merge.pair_prompt')}</span>
      </div>
    );
  }
  return <MergePreviewBar onMerge={() => void merge()} onCancel={cancel} busy={busy} />;
}
