// The page's one way to the native side: the generated call layer, the records it answers with,
// and how a failed command's error reads. Page code imports the bindings through here only.
import type { AppError, CommandError, Result } from '@/bindings/bindings';

export { appInfo, commands } from '@/bindings/bindings';
export type {
  AppError,
  CommandError,
  EditResult,
  ExportResult,
  MergePreviewResult,
  MergeResult,
  MergeType,
  Result,
  SpikeCandidate,
  SplitResult,
  TrackPointData,
  TrackSummary,
  UndoRedoState,
} from '@/bindings/bindings';

export type CommandResult<T> = Result<T, CommandError>;

/** The name of an AppError variant: ParseError, IoError and the others. */
export type AppErrorKind = AppError extends infer E ? (E extends AppError ? keyof E : never) : never;

/** Whether a command's error is the AppError of the given kind. */
export function isCommandError(error: unknown, kind: AppErrorKind): boolean {
  return error !== null && typeof error === 'object' && kind in error;
}

/**
 * What a failed command tells the user: the native text of its error when the error is one of
 * the kinds `shown` names, else `fallback`. Each caller names the kinds whose text means something
 * in its place; a shell's plain-text refusal (an argument it could not hand over) always falls back.
 */
export function commandErrorText(error: unknown, shown: readonly AppErrorKind[], fallback: string): string {
  const kind = shown.find((k) => isCommandError(error, k));
  return kind === undefined ? fallback : String((error as Record<string, unknown>)[kind]);
}
