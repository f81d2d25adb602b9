import { createElement, useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { ExportWarnings } from '@/components/ExportWarnings';
import { analytics } from '@/lib/analytics';
import { commandErrorText, commands, type CommandError } from '@/lib/nativeCommands';
import * as dialog from '@/lib/platform/dialog';
import { revealItemInDir } from '@/lib/platform/opener';
import { documentDir } from '@/lib/platform/path';
import { formatOfPath, withoutTrackExtension, type FileFormat } from '@/lib/trackFormat';

export type ExportFormat = FileFormat;

export interface Export {
  /** Runs one export in the background; every outcome is reported by toast, none is thrown. */
  exportFile: (trackId: string, name?: string, sourcePath?: string, format?: ExportFormat) => void;
  /** True from sending the export until its answer is handled; not while the save dialog is open. */
  isExporting: boolean;
}

// What no file name may hold on any platform the page runs on: separators of folders, the
// characters Windows reserves, and control characters.
// eslint-disable-next-line no-control-regex
const UNFIT_IN_FILE_NAME = /[/\\<>:"|?*\u0000-\u001f\u007f]/g;

// The longest file name most file systems take, in bytes of UTF-8.
const MAX_FILE_NAME_BYTES = 255;

const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;

/** `text` cut after its last whole character that keeps it within `bytes` of UTF-8. */
function cutToBytes(text: string, bytes: number): string {
  let used = 0;
  let kept = '';
  for (const character of text) {
    used += utf8Bytes(character);
    if (used > bytes) break;
    kept += character;
  }
  return kept;
}

/**
 * The name offered in the save dialog: the track's name without its own track-file extension,
 * each character a file name cannot hold replaced by "_", and cut short where it would be too
 * long for a file name.
 */
export function proposedFileName(name: string | undefined, format: ExportFormat): string {
  const suffix = `_kestrimondal.${format}`;
  const base = cutToBytes(
    withoutTrackExtension(name ?? '').replace(UNFIT_IN_FILE_NAME, '_'),
    MAX_FILE_NAME_BYTES - utf8Bytes(suffix),
  );
  return `${base === '' ? 'track' : base}${suffix}`;
}

/** The folder of the track's source file, or null when its path names none below the root. */
export function folderOfSource(sourcePath: string | undefined): string | null {
  if (sourcePath === undefined) return null;
  const cut = Math.max(sourcePath.lastIndexOf('/'), sourcePath.lastIndexOf('\\'));
  return cut > 0 ? sourcePath.slice(0, cut) : null;
}

async function proposedFolder(sourcePath: string | undefined): Promise<string | null> {
  const own = folderOfSource(sourcePath);
  if (own !== null) return own;
  try {
    const documents = await documentDir();
    return documents === '' ? null : documents;
  } catch {
    return null;
  }
}

type T = ReturnType<typeof useTranslation>['t'];

function failureText(error: CommandError, t: T): string {
  return commandErrorText(error, ['ExportError', 'IoError'], t('common.unknown_error'));
}

export function useExport(): Export {
  const { t } = useTranslation();
  const [isExporting, setIsExporting] = useState(false);

  const run = useCallback(
    async (trackId: string, name: string | undefined, sourcePath: string | undefined, format: ExportFormat) => {
      void analytics.track('desktop_export_started', { format });
      const fileName = proposedFileName(name, format);
      const folder = await proposedFolder(sourcePath);
      const defaultPath = folder === null ? fileName : `${folder}/${fileName}`;

      let chosen: string | null;
      try {
        chosen = await dialog.save({ defaultPath, filters: [{ name: format.toUpperCase(), extensions: [format] }] });
      } catch {
        void analytics.track('desktop_export_failed', { format, reason: 'dialog_failed' });
        toast.error(t('export.toasts.failed'));
        return;
      }
      if (chosen === null || chosen === '') {
        void analytics.track('desktop_export_cancelled', { format, reason: 'user_cancelled' });
        return;
      }

      // The native side writes the format that the chosen name asks for, whatever the menu said.
      const written = formatOfPath(chosen);
      setIsExporting(true);
      try {
        let result;
        try {
          result = await commands.exportFile(trackId, chosen);
        } catch {
          void analytics.track('desktop_export_failed', { format: written, reason: 'invoke_failed' });
          toast.error(t('export.toasts.failed'));
          return;
        }
        if (result.status === 'error') {
          void analytics.track('desktop_export_failed', { format: written, reason: 'command_failed' });
          toast.error(t('export.toasts.failed'), { description: failureText(result.error, t) });
          return;
        }
        void analytics.track('desktop_export_completed', { format: written });
        const { path, strava_warnings: warnings } = result.data;
        if (warnings.length > 0) {
          toast.warning(t('export.toasts.warning_title'), { description: createElement(ExportWarnings, { warnings }) });
        } else {
          toast.success(t('export.toasts.success'), {
            action: {
              label: t('export.toasts.open_finder'),
              onClick: () => void revealItemInDir(path).catch(() => {}),
            },
          });
        }
      } finally {
        setIsExporting(false);
      }
    },
    [t],
  );

  const exportFile = useCallback<Export['exportFile']>(
    (trackId, name, sourcePath, format = 'gpx') => {
      void run(trackId, name, sourcePath, format).catch(() => {});
    },
    [run],
  );

  return { exportFile, isExporting };
}
