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

/** Opens a store file; every handle of one file shares its content with the others. */
export async function loadStore(path: string): Promise<Store> {
  const rid = await invoke<number>('plugin:store|load', { path });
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
