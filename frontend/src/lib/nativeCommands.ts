// The native commands as the views call them: the generated call layer.
import type { CommandError, Result } from '@/bindings/bindings';

export { commands } from '@/bindings/bindings';

export type CommandResult<T> = Result<T, CommandError>;
