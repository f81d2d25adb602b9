import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { MARKS, mark } from '@/lib/marks';
import { commandErrorText } from '@/lib/nativeCommands';
import { fetchTrackPoints, type TrackPointSource } from '@/lib/trackDataFetch';
import { takeReadAhead } from '@/lib/trackReadAhead';
import {
  toTrackViewPoints,
  toTrackViewPointsInSlices,
  VIEW_POINT_SLICE,
  viewPointsOfColumns,
  type TrackViewPoint,
} from '@/lib/trackViewPoints';
import { useFileStore } from '@/stores/useFileStore';

export interface TrackData {
  data: TrackViewPoint[] | null;
  isLoading: boolean;
  error: string | null;
}

function sourceLength(source: TrackPointSource): number {
  return 'points' in source ? source.points.length : source.columns.length;
}

/** The key of a request for a track's points at a data version: a new one is a new fetch. */
export function trackDataKey(dataVersion: number, trackId: string): string {
  return `${dataVersion}:${trackId}`;
}

/**
 * The points of the given track, fetched again whenever the id or the data version changes.
 * Answers may arrive in any order; only the newest request's answer is applied.
 */
export function useTrackData(trackId: string | null): TrackData {
  const dataVersion = useFileStore((s) => s.dataVersion);
  // `key` names the request that `isLoading` and `error` describe.
  const [state, setState] = useState<TrackData & { key: string | null }>({
    key: null,
    data: null,
    isLoading: false,
    error: null,
  });
  const requestCounter = useRef(0);
  // Gives up the read of the newest request's reply once a newer one starts or none is wanted.
  const reading = useRef<AbortController | null>(null);
  // The key of the newest fetch started, so that each key is fetched once.
  const started = useRef<string | null>(null);
  const shownTrack = useRef(trackId);
  const key = trackId === null ? null : trackDataKey(dataVersion, trackId);

  const begin = useCallback((id: string, requestKey: string) => {
    if (started.current === requestKey) return;
    started.current = requestKey;
    const request = ++requestCounter.current;
    reading.current?.abort();
    const controller = (reading.current = new AbortController());
    setState((s) => ({ key: requestKey, data: s.data, isLoading: true, error: null }));
    // A long track's reply is read off the page's thread; its length is known from its summary.
    const known = useFileStore.getState().files.find((f) => f.id === id)?.point_count ?? 0;
    (takeReadAhead(requestKey) ?? fetchTrackPoints(id, known > VIEW_POINT_SLICE, controller.signal)).then(
      (result) => {
        // A read given up, by a newer one or by the view going away, has no one to answer.
        if (request !== requestCounter.current || controller.signal.aborted) return;
        if (result.status === 'ok') {
          const source = result.data;
          const length = sourceLength(source);
          // Where the benchmarks start counting the page's own work on a new track.
          mark(MARKS.trackDataReceived, { points: length }, true);
          const apply = (data: TrackViewPoint[]) => {
            if (request === requestCounter.current) setState({ key: requestKey, data, isLoading: false, error: null });
          };
          if ('points' in source && length <= VIEW_POINT_SLICE) {
            apply(toTrackViewPoints(source.points));
          } else {
            // A long track is converted and drawn in slices, each its own task, so that the page
            // answers the pointer and the keys while it takes shape.
            const slices = 'points' in source ? toTrackViewPointsInSlices(source.points) : viewPointsOfColumns(source.columns);
            void slices.then((data) => startTransition(() => apply(data)));
          }
        } else {
          const message = commandErrorText(result.error, ['TrackNotFound', 'ParseError', 'IoError'], 'Unknown error');
          console.error('Failed to fetch track data:', message);
          setState((s) => ({ key: requestKey, data: s.data, isLoading: false, error: message }));
        }
      },
      (thrown: unknown) => {
        if (request !== requestCounter.current || controller.signal.aborted) return;
        console.error('Failed to fetch track data:', thrown);
        const message = thrown instanceof Error ? thrown.message : 'Unknown error fetching data';
        setState((s) => ({ key: requestKey, data: s.data, isLoading: false, error: message }));
      },
    );
  }, []);

  useLayoutEffect(() => {
    shownTrack.current = trackId;
  }, [trackId]);

  useEffect(() => () => reading.current?.abort(), []);

  // A raised version is fetched the moment it is raised, not after React has taken down the
  // views of the old points: the native side then reads and sends the points while the page is
  // still busy with that. A raise that comes with a change of selection waits for the render.
  useEffect(
    () =>
      useFileStore.subscribe((s, before) => {
        const id = shownTrack.current;
        if (s.dataVersion === before.dataVersion || id === null) return;
        if (s.selectedFileId !== id) return;
        begin(id, trackDataKey(s.dataVersion, id));
      }),
    [begin],
  );

  useEffect(() => {
    if (trackId === null || key === null) {
      // Invalidates any fetch still in flight for the previous selection.
      requestCounter.current += 1;
      reading.current?.abort();
      reading.current = null;
      started.current = null;
      setState({ key: null, data: null, isLoading: false, error: null });
      return;
    }
    begin(trackId, key);
  }, [trackId, key, begin]);

  // Between a change of track or version and the effect that starts its fetch, the old points
  // must not be drawn under the new header, not even for one frame.
  if (key === null) return { data: null, isLoading: false, error: null };
  if (state.key !== key) return { data: state.data, isLoading: true, error: null };
  return { data: state.data, isLoading: state.isLoading, error: state.error };
}
