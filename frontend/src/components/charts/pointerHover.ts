import { createContext, useContext, useSyncExternalStore } from 'react';

/** The point under the pointer over one of the charts, and how far down the plot it is (0 to 1). */
export interface PointerHover {
  index: number;
  down: number;
}

/**
 * Where the pointer is over the charts, followed by every chart's cursor and tooltip. It lives
 * outside React state so that a pointer move redraws the cursors alone, never the charts.
 */
export class PointerCell {
  private value: PointerHover | null = null;
  private readonly listeners = new Set<() => void>();
  readonly get = (): PointerHover | null => this.value;
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  set(value: PointerHover | null): void {
    if (value === this.value || (value && this.value && value.index === this.value.index && value.down === this.value.down)) return;
    this.value = value;
    for (const listener of this.listeners) listener();
  }
}

export const PointerContext = createContext<PointerCell | null>(null);

export function usePointerHover(): PointerHover | null {
  const cell = useContext(PointerContext);
  return useSyncExternalStore(cell?.subscribe ?? noSubscription, cell?.get ?? noPointer);
}

const noSubscription = () => () => {};
const noPointer = () => null;
