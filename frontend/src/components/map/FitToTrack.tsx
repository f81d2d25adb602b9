import { useEffect } from 'react';
import { useMap } from 'react-leaflet';
import type { TrackGeometry } from '@/lib/map/trackGeometry';
import { fitToBounds } from './panes';

/**
 * Keeps the map's size in step with its container and fits the track when its extent may have
 * changed (its number of points or its first or last position) and when another view that fitted
 * the map its own way (`yielded`) gives it back. Other changes leave the view.
 */
export function FitToTrack({ geometry, yielded = false }: { geometry: TrackGeometry; yielded?: boolean }) {
  const map = useMap();

  useEffect(() => {
    const observer = new ResizeObserver(() => map.invalidateSize());
    observer.observe(map.getContainer());
    return () => observer.disconnect();
  }, [map]);

  const n = geometry.length;
  const last = n - 1;
  const firstLat = n > 0 ? geometry.lat[0] : null;
  const firstLon = n > 0 ? geometry.lon[0] : null;
  const lastLat = n > 0 ? geometry.lat[last] : null;
  const lastLon = n > 0 ? geometry.lon[last] : null;
  useEffect(() => {
    if (!yielded) fitToBounds(map, geometry.bounds());
    // The geometry itself is left out on purpose: a new list with the same extent keeps the view.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [map, n, firstLat, firstLon, lastLat, lastLon, yielded]);

  return null;
}
