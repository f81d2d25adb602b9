import { useEffect, useRef, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import type { Driver } from 'driver.js';
import { commands } from '@/lib/nativeCommands';
import {
  buildTourSteps,
  DEMO_TRACK_RESOURCE,
  MAP_AREA,
  removeTourLeftovers,
  TOOL_ADVANCE_DELAY_MS,
  TOUR_START_DELAY_MS,
  TOUR_TOOL,
  tourOptions,
} from '@/lib/guidedTour';
import { MARKS, mark } from '@/lib/marks';
import { resolveResource } from '@/lib/platform/path';
import { onToolChange, tool } from '@/stores/editing/tool';
import { useFileStore } from '@/stores/useFileStore';

export interface GuidedTourProps {
  /** Called at most once: with the demo track's id when the tour ends, or null when no demo could be imported. */
  onComplete: (demoTrackId: string | null) => void;
}

// The tour library and its look are needed only once a tour runs, so they stay out of the start.
function loadTourLibrary() {
  return Promise.all([import('driver.js'), import('driver.js/dist/driver.css')]).then(([module]) => module.driver);
}

/** One tour from the demo's import to its end. */
interface TourRun {
  demoTrackId: string | null;
  tour: Driver | null;
  finished: boolean;
  // Set on unmounting: every wait checks it, and the tour's end then calls no one back.
  cleanedUp: boolean;
  frame: number;
  pause: number | undefined;
  advance: number | undefined;
}

// The tour starts after several waits: it takes the texts and the callback current by then.
type Latest = RefObject<{ t: TFunction; onComplete: GuidedTourProps['onComplete'] }>;

function finishTour(run: TourRun, latest: Latest) {
  if (run.finished) return;
  run.finished = true;
  tool().setActiveTool(null);
  removeTourLeftovers();
  latest.current.onComplete(run.demoTrackId);
}

/**
 * Imports the demo track and selects it; its id, or null when there is no demo to walk over or the
 * run ended meanwhile. A demo answering after that is closed again: the page never listed it, so
 * nothing could close it later.
 */
async function importDemo(run: TourRun): Promise<string | null> {
  let path: string;
  try {
    path = await resolveResource(DEMO_TRACK_RESOURCE);
  } catch {
    return null;
  }
  if (run.cleanedUp) return null;
  let imported: Awaited<ReturnType<typeof commands.importFile>>;
  mark(MARKS.tourDemoRequested);
  try {
    imported = await commands.importFile(path);
  } catch {
    return null;
  } finally {
    mark(MARKS.tourDemoAnswered);
  }
  if (imported.status === 'error') return null;
  if (run.cleanedUp) {
    void commands.closeFile(imported.data.id).catch(() => {});
    return null;
  }
  const files = useFileStore.getState();
  files.addFile(imported.data);
  files.selectFile(imported.data.id);
  return imported.data.id;
}

// Checked from the next frame on: until the page has drawn the demo's selection, the map area
// found would still be the one of the track shown before.
function mapAreaShown(run: TourRun) {
  return new Promise<void>((resolve) => {
    const check = () => {
      if (run.cleanedUp || document.querySelector(MAP_AREA)) resolve();
      else run.frame = requestAnimationFrame(check);
    };
    run.frame = requestAnimationFrame(check);
  });
}

async function runTour(run: TourRun, latest: Latest) {
  const library = loadTourLibrary();
  library.catch(() => {});
  const demoTrackId = await importDemo(run);
  if (run.cleanedUp) return;
  if (demoTrackId === null) {
    run.finished = true;
    latest.current.onComplete(null);
    return;
  }
  run.demoTrackId = demoTrackId;

  await mapAreaShown(run);
  if (run.cleanedUp) return;
  await new Promise<void>((resolve) => {
    run.pause = window.setTimeout(resolve, TOUR_START_DELAY_MS);
  });
  if (run.cleanedUp || run.finished) return;

  let driver: Awaited<typeof library>;
  try {
    driver = await library;
  } catch {
    // Without its library the tour cannot show; it ends as if the user had closed it.
    if (!run.cleanedUp) finishTour(run, latest);
    return;
  }
  if (run.cleanedUp || run.finished) return;
  const { t } = latest.current;
  run.tour = driver(
    tourOptions(t, buildTourSteps(t, () => tool().activeTool === TOUR_TOOL), () => {
      if (!run.cleanedUp) finishTour(run, latest);
    }),
  );
  run.tour.drive(0);
}

// Picking the tool is the way past the interactive step; changing the tool again in the meantime
// takes that back.
function advanceOnToolPick(run: TourRun): () => void {
  return onToolChange((state, previous) => {
    if (state.activeTool === previous.activeTool) return;
    window.clearTimeout(run.advance);
    run.advance = undefined;
    if (state.activeTool !== TOUR_TOOL || !run.tour?.isActive()) return;
    run.advance = window.setTimeout(() => {
      run.advance = undefined;
      if (run.tour?.isActive()) run.tour.moveNext();
    }, TOOL_ADVANCE_DELAY_MS);
  });
}

function endRun(run: TourRun) {
  run.cleanedUp = true;
  cancelAnimationFrame(run.frame);
  window.clearTimeout(run.pause);
  window.clearTimeout(run.advance);
  const tour = run.tour;
  run.tour = null;
  if (tour && !run.finished) tour.destroy();
  removeTourLeftovers();
}

/** Imports the demo track, waits until it is shown, and walks the user over it. Renders nothing. */
export function GuidedTour({ onComplete }: GuidedTourProps) {
  const { t } = useTranslation();
  const latest = useRef({ t, onComplete });
  useEffect(() => {
    latest.current = { t, onComplete };
  });

  useEffect(() => {
    const run: TourRun = {
      demoTrackId: null,
      tour: null,
      finished: false,
      cleanedUp: false,
      frame: 0,
      pause: undefined,
      advance: undefined,
    };
    const unsubscribe = advanceOnToolPick(run);
    void runTour(run, latest);
    return () => {
      unsubscribe();
      endRun(run);
    };
  }, []);

  return null;
}
