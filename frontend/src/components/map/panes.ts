import type L from 'leaflet';

// Panes of the track's own drawings, between the map library's tile pane (200) and its overlay
// pane (400, the circle markers): the line, then the dashed stretches over it. The merge preview
// lines lie above the track's line, markers and tool layers.
export const PANES = {
  trackLine: { name: 'track-line', zIndex: 350 },
  toolLines: { name: 'track-tool-lines', zIndex: 380 },
  mergeLines: { name: 'merge-lines', zIndex: 450 },
} as const;

export type PaneKey = keyof typeof PANES;

/** The pane's name, created on first use. */
export function ensurePane(map: L.Map, key: PaneKey): string {
  const { name, zIndex } = PANES[key];
  if (!map.getPane(name)) map.createPane(name).style.zIndex = String(zIndex);
  return name;
}

/** Fits the map to the given corners with the views' 30-pixel margin. */
export function fitToBounds(map: L.Map, bounds: { south: number; west: number; north: number; east: number } | null): void {
  if (!bounds) return;
  // A bar above the map may have come or gone in the same render, before the map's resize
  // observer has told it: the fit is for the size the map has now.
  map.invalidateSize();
  map.fitBounds(
    [
      [bounds.south, bounds.west],
      [bounds.north, bounds.east],
    ],
    { padding: [30, 30] },
  );
}
