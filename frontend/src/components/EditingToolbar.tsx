import { useEffect, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Crop,
  Merge,
  Radar,
  Redo2,
  Scissors,
  ScissorsLineDashed,
  Split,
  Trash2,
  Undo2,
  type LucideProps,
} from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '@/components/ui/tooltip';
import { useUndoRedoShortcuts } from '@/hooks/useUndoRedoShortcuts';
import { commands } from '@/lib/nativeCommands';
import { redoLatest, undoChoice, undoLatest } from '@/lib/undoRedo';
import { tool, useTool, type ToolId } from '@/stores/editing/tool';
import { undoState, useUndoState } from '@/stores/editing/undo';
import { useFileStore } from '@/stores/useFileStore';
import { useOnboardingStore } from '@/stores/useOnboardingStore';
import type { TranslationKey } from '@/translations';

const TOOLS: { id: ToolId; labelKey: TranslationKey; Icon: ComponentType<LucideProps> }[] = [
  { id: 'trim-start', labelKey: 'editing.toolbar.trim_start', Icon: Scissors },
  { id: 'trim-end', labelKey: 'editing.toolbar.trim_end', Icon: ScissorsLineDashed },
  { id: 'crop', labelKey: 'editing.toolbar.crop', Icon: Crop },
  { id: 'split', labelKey: 'editing.toolbar.split', Icon: Split },
  { id: 'remove-points', labelKey: 'editing.toolbar.remove_points', Icon: Trash2 },
  { id: 'spike-detection', labelKey: 'editing.toolbar.spike_detection', Icon: Radar },
  { id: 'merge', labelKey: 'editing.toolbar.merge', Icon: Merge },
];

// Above the map's panes and controls, which sit just under the toolbar.
const TOOLTIP_LAYER = 'z-[1100]';

// Failures are not shown: the button's own condition already said what can be done.
const runUndo = () => void undoLatest().catch(() => {});
const runRedo = () => void redoLatest().catch(() => {});

interface ToolButtonProps {
  id: ToolId;
  label: string;
  Icon: ComponentType<LucideProps>;
  active: boolean;
}

function ToolButton({ id, label, Icon, active }: ToolButtonProps) {
  const { t } = useTranslation();
  const onClick = () => tool().setActiveTool(active ? null : id);
  return (
    <div className="group relative" data-tour-tool={id}>
      <Tooltip>
        <TooltipTrigger asChild>
          <Button
            variant={active ? 'secondary' : 'ghost'}
            className="size-7"
            size="icon"
            aria-label={label}
            aria-pressed={active}
            onClick={onClick}
          >
            <Icon className="size-4" />
          </Button>
        </TooltipTrigger>
        <TooltipContent side="bottom" className={TOOLTIP_LAYER}>
          {label}
        </TooltipContent>
      </Tooltip>
      {/* Shown only while the pointer is over the tool, so the strip stays quiet otherwise. */}
      <button
        type="button"
        className="absolute -top-1 -right-1 flex size-3.5 items-center justify-center rounded-full bg-muted text-[9px] leading-none text-muted-foreground opacity-0 group-hover:opacity-100 hover:bg-primary hover:text-primary-foreground focus-visible:opacity-100"
        title={t('editing.toolbar.help_for', { label })}
        aria-label={t('editing.toolbar.help_for', { label })}
        data-testid={`help-badge-${id}`}
        onClick={(event) => {
          event.stopPropagation();
          useOnboardingStore.getState().openHelpForTool(id);
        }}
      >
        ?
      </button>
    </div>
  );
}

function HistoryButton({
  label,
  disabled,
  onClick,
  children,
}: {
  label: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  // The wrapper carries the tooltip, since a disabled button gets no pointer events.
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span className="inline-flex" tabIndex={-1}>
          <Button variant="ghost" size="icon" className="size-7" aria-label={label} disabled={disabled} onClick={onClick}>
            {children}
          </Button>
        </span>
      </TooltipTrigger>
      <TooltipContent side="bottom" className={TOOLTIP_LAYER}>
        {label}
      </TooltipContent>
    </Tooltip>
  );
}

/** The editing strip: the seven tools, and Undo and Redo for the selected track. */
export function EditingToolbar() {
  const { t } = useTranslation();
  const selectedFileId = useFileStore((s) => s.selectedFileId);
  const activeTool = useTool((s) => s.activeTool);
  const canUndo = useUndoState((s) => s.canUndo);
  const canRedo = useUndoState((s) => s.canRedo);
  const undoDescription = useUndoState((s) => s.undoDescription);
  const redoDescription = useUndoState((s) => s.redoDescription);
  const pendingMergeUndo = useUndoState((s) => s.pendingMergeUndo);
  const pendingSplitUndo = useUndoState((s) => s.pendingSplitUndo);
  const { canUndoMerge, canUndoSplit } = undoChoice({ canUndo, pendingMergeUndo, pendingSplitUndo }, selectedFileId);

  useEffect(() => {
    if (selectedFileId === null) return;
    commands.getUndoRedoState(selectedFileId).then(
      (result) => {
        // An answer for a track that is no longer selected would describe the wrong history.
        if (result.status !== 'ok' || useFileStore.getState().selectedFileId !== selectedFileId) return;
        const u = result.data;
        undoState().updateUndoState(u.can_undo, u.can_redo, u.undo_description, u.redo_description);
      },
      () => {},
    );
  }, [selectedFileId]);

  useUndoRedoShortcuts(runUndo, runRedo);

  let undoLabel = t('editing.toolbar.undo');
  if (canUndoMerge) undoLabel = t('editing.toolbar.undo_merge');
  else if (canUndoSplit) undoLabel = t('editing.toolbar.undo_split');
  else if (undoDescription !== null) undoLabel = t('editing.toolbar.undo_with', { action: undoDescription });
  const redoLabel =
    redoDescription !== null ? t('editing.toolbar.redo_with', { action: redoDescription }) : t('editing.toolbar.redo');

  return (
    <TooltipProvider delayDuration={300}>
      <div className="flex h-9 items-center gap-1 border-b bg-muted/30 px-2" data-testid="editing-toolbar">
        <div className="flex items-center gap-1">
          {TOOLS.map((tool) => (
            <ToolButton
              key={tool.id}
              id={tool.id}
              label={t(tool.labelKey)}
              Icon={tool.Icon}
              active={activeTool === tool.id}
            />
          ))}
        </div>
        <div className="ml-auto flex items-center gap-1">
          <HistoryButton label={undoLabel} disabled={!(canUndo || canUndoSplit || canUndoMerge)} onClick={runUndo}>
            <Undo2 className="size-4" />
          </HistoryButton>
          <HistoryButton label={redoLabel} disabled={!canRedo} onClick={runRedo}>
            <Redo2 className="size-4" />
          </HistoryButton>
        </div>
      </div>
    </TooltipProvider>
  );
}
