// The shell's store plug-in: small JSON key-value files in the application data folder, named by
// a bare file name. Values set here live in the shell's memory until `save` writes the file.
import { invoke } from '@/lib/bridge';

export interface Store {
  /** The value under the key, or undefined when the key is absent (null is a stored value). */
  get<T>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  /** Removes the key; true when it was there. */
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

/**
 * A store file the shell could not read (not JSON, say): its settings start empty, the file stays
 * as it is, and the next save replaces it while keeping it beside, as `<file>.damaged`.
 */
export interface UnreadableStore {
  /** The bare name the page opens it by. */
  name: string;
  /** Where the file is. */
  path: string;
  /** The shell's words for what is wrong with it. */
  reason: string;
}

// Each file is told of once per page, whichever of its users opens it first; a file found before
// anyone listens is held until someone does.
const told = new Set<string>();
let held: UnreadableStore[] = [];
let listener: ((found: UnreadableStore) => void) | null = null;

/** Calls `handler` once for each store file that could not be read, held ones at once. */
export function onUnreadableStore(handler: (found: UnreadableStore) => void): () => void {
  listener = handler;
  const waiting = held;
  held = [];
  waiting.forEach(handler);
  return () => {
    if (listener === handler) listener = null;
  };
}

function checkReadable(name: string, rid: number): void {
  if (told.has(name)) return;
  invoke<{ path: string; reason: string } | null>('plugin:store|unreadable', { rid }).then(
    (found) => {
      if (found === null || told.has(name)) return;
      told.add(name);
      const entry = { name, path: found.path, reason: found.reason };
      if (listener) listener(entry);
      else held.push(entry);
    },
    // A shell that cannot tell leaves the file unmentioned; its users still see their failures.
    () => {},
  );
}

/** Opens a store file; every handle of one file shares its content with the others. */
export async function loadStore(path: string): Promise<Store> {
  const rid = await invoke<number>('plugin:store|load', { path });
  checkReadable(path, rid);
  return {
    async get<T>(key: string) {
      const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid, key });
      return exists ? value : undefined;
    },
    async set(key, value) {
      await invoke('plugin:store|set', { rid, key, value });
    },
    async delete(key) {
      return await invoke<boolean>('plugin:store|delete', { rid, key });
    },
    async save() {
      await invoke('plugin:store|save', { rid });
    },
  };
}
