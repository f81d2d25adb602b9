// Performance marks of the page's start, on the page's own timeline (performance.timeOrigin), so
// that the start benchmark can place them against the process start.
export const START_MARKS = {
  /** The start routine runs: the script has been fetched and evaluated. */
  script: 'km:start-script',
  /** The start language is set; the first render comes next. */
  language: 'km:start-language',
  /** The application frame's first render is committed to the document. */
  frameMounted: 'km:frame-mounted',
  /** The application frame's first render is on the screen. */
  framePainted: 'km:frame-painted',
} as const;

let frameMarked = false;

export function markStart(name: (typeof START_MARKS)['script' | 'language']): void {
  performance.mark(name);
}

/** Called once the frame has mounted: the timer queued from the next animation frame runs after
 * that frame was painted. Only the first call counts. */
export function markFramePainted(): void {
  if (frameMarked || typeof requestAnimationFrame !== 'function') return;
  frameMarked = true;
  performance.mark(START_MARKS.frameMounted);
  requestAnimationFrame(() => setTimeout(() => performance.mark(START_MARKS.framePainted), 0));
}
