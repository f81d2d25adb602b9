import { useCallback, useEffect, useRef } from 'react';
import L from 'leaflet';
import { useMap } from 'react-leaflet';
import { LineCanvasLayer } from '@/lib/map/LineCanvasLayer';
import { droppedCropBoundary, planSelection } from '@/lib/map/selectionPlan';
import type { TrackGeometry } from '@/lib/map/trackGeometry';
import { picks, usePicks } from '@/stores/editing/picks';
import { useTool } from '@/stores/editing/tool';
import { ensurePane } from './panes';

const STRETCH = { color: '#ef4444', opacity: 0.5, width: 5, dash: [8, 4] } as const;

function cropHandleIcon(which: 'start' | 'end'): L.DivIcon {
  return L.divIcon({ className: `crop-handle crop-handle-${which}`, iconSize: [16, 16], iconAnchor: [8, 8] });
}

/** The pending edit: marked points, the boundary, the stretch that would go and the crop handles. */
export function SelectionPreviewLayer({ geometry }: { geometry: TrackGeometry }) {
  const map = useMap();
  const activeTool = useTool((s) => s.activeTool);
  const selectionStart = usePicks((s) => s.selectionStart);
  const selectionEnd = usePicks((s) => s.selectionEnd);
  const isPreviewActive = usePicks((s) => s.isPreviewActive);
  const markedPoints = usePicks((s) => s.markedPoints);
  const group = useRef<L.LayerGroup | null>(null);
  const lines = useRef<LineCanvasLayer | null>(null);

  const draw = useCallback(() => {
    const plan = planSelection({ activeTool, selectionStart, selectionEnd, isPreviewActive, markedPoints }, geometry.length);
    const empty = plan.circles.length === 0 && plan.stretch === null && plan.cropHandles === null;
    if (empty && !group.current) return;
    group.current ??= L.layerGroup().addTo(map);
    lines.current ??= new LineCanvasLayer({ pane: ensurePane(map, 'toolLines') }).addTo(map);
    group.current.clearLayers();
    // A point without a position gets no mark on the map; the charts still mark it.
    for (const c of plan.circles) {
      const at = geometry.position(c.index);
      if (at === null) continue;
      L.circleMarker(at, {
        radius: c.radius,
        color: c.color,
        fillColor: c.color,
        fillOpacity: 0.8,
        weight: 2,
        interactive: false,
      }).addTo(group.current);
    }
    lines.current.setStrokes(
      plan.stretch ? [{ kind: 'solid', geometry, from: plan.stretch.from, to: plan.stretch.to, ...STRETCH }] : [],
    );
    if (plan.cropHandles) {
      for (const which of ['start', 'end'] as const) {
        const at = geometry.position(which === 'start' ? plan.cropHandles.start : plan.cropHandles.end);
        if (at === null) continue;
        const handle = L.marker(at, {
          icon: cropHandleIcon(which),
          draggable: true,
          keyboard: false,
        });
        // A click on a handle is not a click on the line below it.
        handle.on('click', (e) => L.DomEvent.stopPropagation(e.originalEvent));
        handle.on('dragend', () => {
          const { lat, lng } = handle.getLatLng();
          const s = picks();
          const boundary = droppedCropBoundary(
            which,
            geometry.nearestPoint(lat, lng),
            s.selectionStart,
            s.selectionEnd,
            geometry.length,
          );
          if (which === 'start') s.setSelectionStart(boundary);
          else s.setSelectionEnd(boundary);
          // A drop that leaves the boundary where it was changes no state; the handle goes back.
          handle.setLatLng(geometry.position(boundary) ?? at);
        });
        handle.addTo(group.current);
      }
    }
  }, [map, geometry, activeTool, selectionStart, selectionEnd, isPreviewActive, markedPoints]);

  useEffect(draw, [draw]);

  useEffect(
    () => () => {
      group.current?.remove();
      lines.current?.remove();
      group.current = null;
      lines.current = null;
    },
    [map],
  );

  return null;
}
