import { useEffect, useRef, useState } from 'react';
import { commands } from '@/bindings/bindings';
import { toTrackViewPoints, type TrackViewPoint } from '@/lib/trackViewPoints';
import { useEditingStore } from '@/stores/useEditingStore';

export interface TrackData {
  data: TrackViewPoint[] | null;
  isLoading: boolean;
  error: string | null;
}

function messageOf(error: unknown): string {
  if (error !== null && typeof error === 'object') {
    const e = error as Record<string, unknown>;
    for (const key of ['TrackNotFound', 'ParseError', 'IoError']) {
      if (key in e) return String(e[key]);
    }
  }
  return 'Unknown error';
}

/**
 * The points of the given track, fetched again whenever the id or the data version changes.
 * Answers may arrive in any order; only the newest request's answer is applied.
 */
export const TRACK_DATA_RECEIVED_MARK = 'track-data-received';

export function useTrackData(trackId: string | null): TrackData {
  const dataVersion = useEditingStore((s) => s.dataVersion);
  // `key` names the request that `isLoading` and `error` describe.
  const [state, setState] = useState<TrackData & { key: string | null }>({
    key: null,
    data: null,
    isLoading: false,
    error: null,
  });
  const requestCounter = useRef(0);
  const key = trackId === null ? null : `${dataVersion}:${trackId}`;

  useEffect(() => {
    if (trackId === null) {
      // Invalidates any fetch still in flight for the previous selection.
      requestCounter.current += 1;
      setState({ key: null, data: null, isLoading: false, error: null });
      return;
    }
    const request = ++requestCounter.current;
    setState((s) => ({ key, data: s.data, isLoading: true, error: null }));
    commands.getTrackData(trackId).then(
      (result) => {
        if (request !== requestCounter.current) return;
        if (result.status === 'ok') {
          // Where the benchmarks start counting the page's own work on a new track.
          performance.clearMarks(TRACK_DATA_RECEIVED_MARK);
          performance.mark(TRACK_DATA_RECEIVED_MARK, { detail: { points: result.data.length } });
          const data = toTrackViewPoints(result.data);
          setState({ key, data, isLoading: false, error: null });
        } else {
          const message = messageOf(result.error);
          console.error('Failed to fetch track data:', message);
          setState((s) => ({ key, data: s.data, isLoading: false, error: message }));
        }
      },
      (thrown: unknown) => {
        if (request !== requestCounter.current) return;
        console.error('Failed to fetch track data:', thrown);
        const message = thrown instanceof Error ? thrown.message : 'Unknown error fetching data';
        setState((s) => ({ key, data: s.data, isLoading: false, error: message }));
      },
    );
  }, [trackId, dataVersion, key]);

  // Between a change of track or version and the effect that starts its fetch, the old points
  // must not be drawn under the new header, not even for one frame.
  if (key === null) return { data: null, isLoading: false, error: null };
  if (state.key !== key) return { data: state.data, isLoading: true, error: null };
  return { data: state.data, isLoading: state.isLoading, error: state.error };
}
