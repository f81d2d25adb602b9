import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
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
import { useEditingStore } from '@/stores/useEditingStore';
import { useFileStore } from '@/stores/useFileStore';

export interface GuidedTourProps {
  /** Called at most once: with the demo track's id when the tour ends, or null when no demo could be imported. */
  onComplete: (demoTrackId: string | null) => void;
}

// The tour library and its look are needed only once a tour runs, so they stay out of the start.
function loadTourLibrary() {
  return Promise.all([import('driver.js'), import('driver.js/dist/driver.css')]).then(([module]) => module.driver);
}

/** Imports the demo track, waits until it is shown, and walks the user over it. Renders nothing. */
export function GuidedTour({ onComplete }: GuidedTourProps) {
  const { t } = useTranslation();
  // The tour starts after several waits: it takes the texts and the callback current by then.
  const latest = useRef({ t, onComplete });
  useEffect(() => {
    latest.current = { t, onComplete };
  });

  useEffect(() => {
    const run = {
      demoTrackId: null as string | null,
      tour: null as Driver | null,
      finished: false,
      // Set on unmounting: every wait checks it, and the tour's end then calls no one back.
      cleanedUp: false,
    };
    let frame = 0;
    let pause: number | undefined;
    let advance: number | undefined;

    const complete = (demoTrackId: string | null) => {
      run.finished = true;
      latest.current.onComplete(demoTrackId);
    };

    const finishTour = () => {
      if (run.finished) return;
      run.finished = true;
      useEditingStore.getState().setActiveTool(null);
      removeTourLeftovers();
      latest.current.onComplete(run.demoTrackId);
    };

    // Checked from the next frame on: until the page has drawn the demo's selection, the map area
    // found would still be the one of the track shown before.
    const mapAreaShown = () =>
      new Promise<void>((resolve) => {
        const check = () => {
          if (run.cleanedUp || document.querySelector(MAP_AREA)) resolve();
          else frame = requestAnimationFrame(check);
        };
        frame = requestAnimationFrame(check);
      });

    const startTour = async () => {
      const library = loadTourLibrary();
      library.catch(() => {});
      let path: string;
      try {
        path = await resolveResource(DEMO_TRACK_RESOURCE);
      } catch {
        if (!run.cleanedUp) complete(null);
        return;
      }
      if (run.cleanedUp) return;
      let imported: Awaited<ReturnType<typeof commands.importFile>>;
      mark(MARKS.tourDemoRequested);
      try {
        imported = await commands.importFile(path);
      } catch {
        if (!run.cleanedUp) complete(null);
        return;
      } finally {
        mark(MARKS.tourDemoAnswered);
      }
      if (imported.status === 'error') {
        if (!run.cleanedUp) complete(null);
        return;
      }
      if (run.cleanedUp) {
        // Ended while the import ran: the page never listed this track, so nothing could close it later.
        void commands.closeFile(imported.data.id).catch(() => {});
        return;
      }
      run.demoTrackId = imported.data.id;
      const files = useFileStore.getState();
      files.addFile(imported.data);
      files.selectFile(imported.data.id);

      await mapAreaShown();
      if (run.cleanedUp) return;
      await new Promise<void>((resolve) => {
        pause = window.setTimeout(resolve, TOUR_START_DELAY_MS);
      });
      if (run.cleanedUp || run.finished) return;

      let driver: Awaited<typeof library>;
      try {
        driver = await library;
      } catch {
        // Without its library the tour cannot show; it ends as if the user had closed it.
        if (!run.cleanedUp) finishTour();
        return;
      }
      if (run.cleanedUp || run.finished) return;
      const { t: translate } = latest.current;
      const tour = driver(
        tourOptions(translate, buildTourSteps(translate), () => {
          if (!run.cleanedUp) finishTour();
        }),
      );
      run.tour = tour;
      tour.drive(0);
    };

    // Picking the tool is the way past the interactive step; changing the tool again in the
    // meantime takes that back.
    const unsubscribe = useEditingStore.subscribe((state, previous) => {
      if (state.activeTool === previous.activeTool) return;
      window.clearTimeout(advance);
      advance = undefined;
      if (state.activeTool !== TOUR_TOOL || !run.tour?.isActive()) return;
      advance = window.setTimeout(() => {
        advance = undefined;
        if (run.tour?.isActive()) run.tour.moveNext();
      }, TOOL_ADVANCE_DELAY_MS);
    });

    void startTour();

    return () => {
      run.cleanedUp = true;
      unsubscribe();
      cancelAnimationFrame(frame);
      window.clearTimeout(pause);
      window.clearTimeout(advance);
      const tour = run.tour;
      run.tour = null;
      if (tour && !run.finished) tour.destroy();
      removeTourLeftovers();
    };
  }, []);

  return null;
}
