import { invoke } from '@/lib/bridge';

/** The user's Documents folder. */
export function documentDir(): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory: 'Document' });
}

/**
 * The absolute path of a file in the application's resource folder (beside the executable). The
 * shell refuses a path that is absolute or climbs out of the folder.
 */
export function resolveResource(path: string): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory: 'Resource', path });
}
