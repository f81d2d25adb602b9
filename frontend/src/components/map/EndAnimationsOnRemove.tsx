import { useEffect } from 'react';
import { useMap } from 'react-leaflet';

/**
 * Ends a zoom animation still running when the map goes (a new track selected while the view was
 * still zooming to the last one): removing the map stops its pans, but the zoom's end is due a
 * moment later and would move panes that are no longer there. Only the flag is reset, as the
 * map's own stop would move the removed panes at once.
 */
export function EndAnimationsOnRemove() {
  const map = useMap();
  useEffect(
    () => () => {
      (map as unknown as { _animatingZoom: boolean })._animatingZoom = false;
    },
    [map],
  );
  return null;
}
