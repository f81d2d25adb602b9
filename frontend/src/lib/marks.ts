// The page's marks and measures on the performance timeline (performance.timeOrigin), which the
// benchmarks and the end-to-end flows read by name. Every one the page sets goes through here, so
// that the names they read stay in one table and a page without user timing loses only its marks.

export const MARKS = {
  /** The start routine runs: the script has been fetched and evaluated. */
  startScript: 'km:start-script',
  /** The start language is set; the first render comes next. */
  startLanguage: 'km:start-language',
  /** The application frame's first render is committed to the document. */
  frameMounted: 'km:frame-mounted',
  /** The application frame's first render has been painted by the page. */
  framePainted: 'km:frame-painted',
  /** A track's points accepted from get_track_data: where the page's own work on a new track starts. */
  trackDataReceived: 'track-data-received',
  /** Every chart of a newly shown track has been painted. */
  chartsPainted: 'charts-painted',
  /** The charts show a new hovered point, from a chart or the map, painted. */
  chartsHoverPainted: 'charts-hover-painted',
  /** The map line has been drawn (a measure of the same name spans the drawing; "-painted" follows). */
  mapLineDrawn: 'map-line-drawn',
  /** The moved hover marker on the map has been painted. */
  mapHoverPainted: 'map-hover-painted',
  /** Measure: indexing a track's positions for drawing and hit testing. */
  mapGeometry: 'map-geometry',
  /** Measure: finding the band and the nearest point for one pointer move over the map. */
  mapHoverHit: 'map-hover-hit',
  /** A command that changes a track was sent, and its answer came (one mark per command). */
  operationSent: 'track-operation-sent',
  operationAnswered: 'track-operation-answered',
  /** Around the guided tour's demo import, which the tour's flows wait for. */
  tourDemoRequested: 'km:tour-demo-requested',
  tourDemoAnswered: 'km:tour-demo-answered',
} as const;

export type MarkName = (typeof MARKS)[keyof typeof MARKS];

/** The suffix of a mark set once the frame showing its change has been painted. */
export const PAINTED_SUFFIX = '-painted';

function timing(): Performance | null {
  return typeof performance !== 'undefined' && typeof performance.mark === 'function' ? performance : null;
}

/**
 * Sets the mark `name`. With `latest`, the earlier marks of that name go first, so that a reader
 * finds the one of the last change alone; without, every call leaves one (counted commands).
 */
export function mark(name: string, detail?: unknown, latest = false): void {
  const p = timing();
  if (!p) return;
  try {
    if (latest) p.clearMarks(name);
    p.mark(name, { detail });
  } catch {
    // a timeline that refuses the entry costs the reader a figure, never the page its work
  }
}

/** Sets the measure `name` from `start` (a performance.now() reading) to now, replacing the last. */
export function measureSince(name: string, start: number): void {
  const p = timing();
  if (!p) return;
  try {
    p.clearMeasures(name);
    p.measure(name, { start, end: p.now() });
  } catch {
    // as for marks
  }
}

/** A performance.now() reading for measureSince; 0 where there is no timeline. */
export function now(): number {
  return timing()?.now() ?? 0;
}

/** Runs `work` inside the measure `name` and hands back what it returned. */
export function timed<T>(name: string, work: () => T): T {
  const start = now();
  const result = work();
  measureSince(name, start);
  return result;
}

const pending = new Map<string, { frame: number; timer: number }>();

/**
 * Sets the mark `name` (the latest of its name) once the frame that shows the change has been
 * painted: a frame's callbacks run before its paint, a task queued from there runs after. A newer
 * call for the same name before then replaces the older one.
 */
export function markAfterPaint(name: string, detail?: unknown): void {
  if (typeof requestAnimationFrame !== 'function') return;
  const earlier = pending.get(name);
  if (earlier) {
    cancelAnimationFrame(earlier.frame);
    clearTimeout(earlier.timer);
  }
  const entry = { frame: 0, timer: 0 };
  entry.frame = requestAnimationFrame(() => {
    entry.timer = window.setTimeout(() => {
      pending.delete(name);
      mark(name, detail, true);
    }, 0);
  });
  pending.set(name, entry);
}

let frameMarked = false;

/** Called once the frame has mounted; only the first call counts. */
export function markFramePainted(): void {
  if (frameMarked || typeof requestAnimationFrame !== 'function') return;
  frameMarked = true;
  mark(MARKS.frameMounted);
  markAfterPaint(MARKS.framePainted);
}
