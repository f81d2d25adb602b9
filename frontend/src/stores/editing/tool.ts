import { useEditingStore, type ToolState } from '@/stores/useEditingStore';

export type { ToolId, ToolState } from '@/stores/useEditingStore';

/** Which tool is active, as a view reads it: the view renders again when its selection changes. */
export function useTool<T>(select: (s: ToolState) => T): T {
  return useEditingStore(select);
}

/** Which tool is active now, for handlers that run outside a render. */
export const tool = (): ToolState => useEditingStore.getState();

export function onToolChange(listener: (now: ToolState, before: ToolState) => void): () => void {
  return useEditingStore.subscribe(listener);
}
