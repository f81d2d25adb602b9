import { useEffect, useMemo, useState } from 'react';
import type L from 'leaflet';
import { useMap } from 'react-leaflet';
import { LineCanvasLayer } from '@/lib/map/LineCanvasLayer';
import { channelColorTable, colorIndices } from '@/lib/map/lineColors';
import { MARKS, measureSince, now } from '@/lib/marks';
import type { TrackGeometry } from '@/lib/map/trackGeometry';
import { pickPoint } from '@/lib/pickPoint';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { tool } from '@/stores/editing/tool';
import { useViewStore } from '@/stores/useViewStore';
import { useRehearsal } from '../rehearsal';
import { ensurePane } from './panes';

export const LINE_WIDTH = 4;
/** Half of the band along the line that takes the pointer: the line's width plus 3 pixels. */
const BAND_HALF_WIDTH = (LINE_WIDTH + 3) / 2;

/** The track line coloured by the chosen channel, and the pointer band along it. */
export function GradientTrack({
  points,
  geometry,
  held = false,
}: {
  points: readonly TrackViewPoint[];
  geometry: TrackGeometry;
  /** The points are about to be replaced: the line is not drawn again until then. */
  held?: boolean;
}) {
  const map = useMap();
  const channel = useViewStore((s) => s.activeGradientChannel);
  const [layer, setLayer] = useState<LineCanvasLayer | null>(null);
  const drawn = points.length >= 2;
  const rehearsal = useRehearsal();

  useEffect(() => {
    if (!drawn) return;
    const made = new LineCanvasLayer({
      pane: ensurePane(map, 'trackLine'),
      className: 'track-line-canvas',
      drawMark: rehearsal ? undefined : MARKS.mapLineDrawn,
    }).addTo(map);
    setLayer(made);
    return () => {
      made.remove();
      setLayer(null);
    };
  }, [map, drawn, rehearsal]);

  const colors = useMemo(() => colorIndices(points, channel), [points, channel]);
  useEffect(() => {
    layer?.setStrokes([{ kind: 'gradient', geometry, colors, table: channelColorTable(channel), width: LINE_WIDTH }]);
  }, [layer, geometry, colors, channel]);
  // After the strokes: new points and the end of the hold come together, and draw once.
  useEffect(() => {
    layer?.setHeld(held);
  }, [layer, held]);

  useEffect(() => {
    if (!drawn) return;
    const container = map.getContainer();
    let onBand = false;
    const isOnBand = (e: L.LeafletMouseEvent) => {
      // The map's controls and cards cover the line: the pointer over them is not on it.
      const target = e.originalEvent.target;
      if (target instanceof Element && target.closest('.leaflet-control, [data-map-overlay]')) return false;
      const scale = map.options.crs!.scale(map.getZoom());
      const origin = map.getPixelOrigin();
      return geometry.isNearLine(
        (e.layerPoint.x + origin.x) / scale,
        (e.layerPoint.y + origin.y) / scale,
        BAND_HALF_WIDTH / scale,
      );
    };
    const leave = () => {
      if (!onBand) return;
      onBand = false;
      container.classList.remove('track-line-hover');
      useViewStore.getState().clearHover();
    };
    const onMove = (e: L.LeafletMouseEvent) => {
      // While the map is dragged or zooms, the line moves under a pointer that stays put.
      const busy = map as L.Map & { dragging?: { moving?: () => boolean }; _animatingZoom?: boolean };
      if (busy.dragging?.moving?.() || busy._animatingZoom) return;
      const start = now();
      const onLine = isOnBand(e);
      const i = onLine ? geometry.nearestPoint(e.latlng.lat, e.latlng.lng) : -1;
      measureSince(MARKS.mapHoverHit, start);
      if (!onLine) {
        leave();
        return;
      }
      onBand = true;
      container.classList.add('track-line-hover');
      const view = useViewStore.getState();
      if (view.hoverPointIndex !== i || view.hoverSource !== 'map') view.setHoverPoint(i, points[i].distance, 'map');
    };
    const onClick = (e: L.LeafletMouseEvent) => {
      if (tool().activeTool === null || !isOnBand(e)) return;
      pickPoint(geometry.nearestPoint(e.latlng.lat, e.latlng.lng));
    };
    map.on('mousemove', onMove);
    map.on('mouseout', leave);
    map.on('click', onClick);
    return () => {
      map.off('mousemove', onMove);
      map.off('mouseout', leave);
      map.off('click', onClick);
      container.classList.remove('track-line-hover');
    };
  }, [map, drawn, geometry, points]);

  return null;
}
