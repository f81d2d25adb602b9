import { createContext } from 'react';

/** The point under the pointer over one of the charts, and how far down the plot it is (0 to 1). */
export interface PointerHover {
  index: number;
  down: number;
}

/**
 * One pointer event over a chart: where the pointer is (null off the plot), and the point the
 * hover moves to (null: none; absent: the hovered point stays, as over the axes).
 */
export interface ChartMove {
  pointer: PointerHover | null;
  hover?: number | null;
}

/**
 * Where the pointer is over the charts, followed by every chart's cursor and tooltip. It lives
 * outside React state, and its followers move their elements themselves, so that a pointer move
 * renders nothing: the charts and their curves stay as they are.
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
