// Subscriptions to the shell's events. The bridge pairs each handler with its own listener id, so
// the returned function releases exactly this subscription.
import { listen as bridgeListen, type BridgeEvent, type Unlisten } from '@/lib/bridge';

export type { BridgeEvent, Unlisten };

export function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten> {
  return bridgeListen<T>(event, handler);
}

export interface DropPosition {
  x: number;
  y: number;
}

/**
 * The web view's file drag-and-drop, as the shell reports it: paths only, never contents. A file
 * whose path no text can hold (its name is not UTF-8) comes as its shown name in `refusedNames`.
 */
export type DragDropEvent =
  | { type: 'enter'; paths: string[]; refusedNames?: string[]; position: DropPosition }
  | { type: 'over'; position: DropPosition }
  | { type: 'drop'; paths: string[]; refusedNames?: string[]; position: DropPosition }
  | { type: 'leave' };

export const DRAG_DROP_EVENT = 'drag-drop';

export function onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<Unlisten> {
  return listen<DragDropEvent>(DRAG_DROP_EVENT, (e) => handler(e.payload));
}
