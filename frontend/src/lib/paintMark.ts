// Marks on the performance timeline for the benchmarks: set once the frame that shows a change
// has been painted. A frame's callbacks run before its paint; a task queued from there runs after.

const pending = new Map<string, { frame: number; timer: number }>();

/** Sets the mark `name` after the next paint; a newer call for the same name replaces it. */
export function markAfterPaint(name: string, detail?: unknown): void {
  const earlier = pending.get(name);
  if (earlier) {
    cancelAnimationFrame(earlier.frame);
    clearTimeout(earlier.timer);
  }
  const entry = { frame: 0, timer: 0 };
  entry.frame = requestAnimationFrame(() => {
    entry.timer = window.setTimeout(() => {
      pending.delete(name);
      performance.clearMarks(name);
      performance.mark(name, { detail });
    }, 0);
  });
  pending.set(name, entry);
}
