import { invoke } from '@/lib/bridge';

/** Shows the file, selected, in the system's file manager. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke<null>('plugin:opener|reveal_item_in_dir', { paths: [path] });
}
