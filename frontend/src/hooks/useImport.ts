import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { analytics } from '@/lib/analytics';
import { commandErrorText, commands, isCommandError, type TrackSummary } from '@/lib/nativeCommands';
import * as dialog from '@/lib/platform/dialog';
import { onDragDropEvent } from '@/lib/platform/event';
import { formatOfPaths, TRACK_FORMATS, trackFilePaths } from '@/lib/trackFormat';
import { nameOrUntitled } from '@/lib/trackMetadata';
import { useFileStore } from '@/stores/useFileStore';
import { readAhead } from '@/lib/trackReadAhead';
import { trackDataKey } from '@/hooks/useTrackData';
import { VIEW_POINT_SLICE } from '@/lib/trackViewPoints';

export type ImportSource = 'dialog' | 'drop';
type FailureReason = 'command_failed' | 'invoke_failed';

export interface ImportOptions {
  /** Called after each successful import with the path and the track's name. */
  onImported: (path: string, name: string) => void;
}

export interface Import {
  importViaDialog: () => Promise<void>;
  reopenRecent: (path: string) => Promise<void>;
  isDragging: boolean;
}

type T = ReturnType<typeof useTranslation>['t'];

function importErrorText(error: unknown, t: T): string {
  // The operating system's own words mean little here; the user's next step is what helps.
  if (isCommandError(error, 'IoError')) return t('storage.reselect_error');
  return commandErrorText(error, ['ParseError'], t('common.unknown_error'));
}

export function useImport({ onImported }: ImportOptions): Import {
  const { t } = useTranslation();
  const [isDragging, setIsDragging] = useState(false);

  const importOne = useCallback(
    async (path: string): Promise<FailureReason | null> => {
      let result;
      try {
        result = await commands.importFile(path);
      } catch {
        toast.error(t('import.toasts.failed_title'));
        return 'invoke_failed';
      }
      if (result.status === 'error') {
        toast.error(t('import.toasts.failed_title'), { description: importErrorText(result.error, t) });
        return 'command_failed';
      }
      const summary: TrackSummary = result.data;
      const files = useFileStore.getState();
      // The points are asked for before the selection is drawn, which their view waits for; a
      // long track's are read off the page's thread once its view asks.
      if (summary.point_count <= VIEW_POINT_SLICE) readAhead(trackDataKey(files.dataVersion, summary.id), summary.id);
      files.addFile(summary);
      files.selectFile(summary.id);
      onImported(path, nameOrUntitled(summary.name, t('sidebar.untitled')));
      if (summary.skipped_fit_records > 0) {
        toast.warning(t('import.toasts.skipped_records', { count: summary.skipped_fit_records }));
      }
      return null;
    },
    [t, onImported],
  );

  const importPaths = useCallback(
    async (paths: readonly string[], source: ImportSource): Promise<void> => {
      const format = formatOfPaths(paths);
      let reason: FailureReason | null = null;
      // One after another, so the tracks are listed in the order chosen and the last one ends selected.
      for (const path of paths) {
        const failed = await importOne(path);
        if (failed !== null && reason !== 'invoke_failed') reason = failed;
      }
      if (reason !== null) void analytics.track('desktop_import_failed', { source, format, reason });
      else void analytics.track('desktop_import_completed', { source, format });
    },
    [importOne],
  );

  const fileFilter = useCallback(() => [{ name: t('import.file_filter'), extensions: [...TRACK_FORMATS] }], [t]);

  const runDialog = useCallback(
    async (options: dialog.OpenDialogOptions): Promise<void> => {
      void analytics.track('desktop_import_started', { source: 'dialog', format: 'unknown' });
      const failed = () => {
        void analytics.track('desktop_import_failed', { source: 'dialog', format: 'unknown', reason: 'dialog_failed' });
        toast.error(t('import.toasts.failed_title'));
      };
      let picked: string | string[] | null;
      try {
        picked = await dialog.open(options);
      } catch {
        failed();
        return;
      }
      const paths = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
      if (paths.length === 0) {
        void analytics.track('desktop_import_cancelled', { source: 'dialog', format: 'unknown', reason: 'user_cancelled' });
        return;
      }
      try {
        await importPaths(paths, 'dialog');
      } catch {
        failed();
      }
    },
    [t, importPaths],
  );

  const importViaDialog = useCallback(
    () => runDialog({ multiple: true, filters: fileFilter() }),
    [runDialog, fileFilter],
  );

  // The user confirms the file again in the dialog: the recorded path is only where it starts.
  const reopenRecent = useCallback(
    (path: string) =>
      runDialog({ multiple: false, defaultPath: path, title: t('storage.reselect'), filters: fileFilter() }),
    [runDialog, fileFilter, t],
  );

  // A file the shell could only name for showing has no path to import: the user is told why.
  const refuseNames = useCallback(
    (names: readonly string[]) => {
      for (const name of trackFilePaths(names)) {
        toast.error(t('import.toasts.failed_title'), { description: t('import.toasts.name_not_utf8', { name }) });
      }
    },
    [t],
  );

  const importPathsRef = useRef(importPaths);
  const refuseNamesRef = useRef(refuseNames);
  useEffect(() => {
    importPathsRef.current = importPaths;
    refuseNamesRef.current = refuseNames;
  }, [importPaths, refuseNames]);

  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;
    onDragDropEvent((event) => {
      if (!active) return;
      switch (event.type) {
        case 'enter':
          setIsDragging(true);
          return;
        case 'leave':
          setIsDragging(false);
          return;
        case 'drop': {
          setIsDragging(false);
          refuseNamesRef.current(event.refusedNames ?? []);
          const kept = trackFilePaths(event.paths);
          if (kept.length === 0) return;
          void analytics.track('desktop_import_started', { source: 'drop', format: formatOfPaths(kept) });
          void importPathsRef.current(kept, 'drop');
          return;
        }
        default:
          return;
      }
    }).then(
      (release) => {
        // Registration may finish after the hook is gone; release at once then.
        if (active) unlisten = release;
        else release();
      },
      () => {},
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  return { importViaDialog, reopenRecent, isDragging };
}
