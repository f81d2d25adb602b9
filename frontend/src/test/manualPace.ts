import { act } from '@testing-library/react';
import type { Pace } from '@/lib/nextTask';

/** A pace run by hand: each turn waits in `queue` until `step()`; a cancelled one leaves it. */
export function manualPace() {
  const queue: (() => void)[] = [];
  const pace: Pace = (run) => {
    queue.push(run);
    return () => {
      const at = queue.indexOf(run);
      if (at >= 0) queue.splice(at, 1);
    };
  };
  const step = () => act(() => queue.shift()?.());
  return { pace, queue, step };
}
