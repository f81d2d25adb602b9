import { useEffect } from 'react';
import L from 'leaflet';
import { useMap } from 'react-leaflet';
import { hoverTooltipContent, hoverTooltipPlacement } from '@/lib/map/hoverTooltip';
import { MARKS, markAfterPaint } from '@/lib/marks';
import { hasPosition, type TrackViewPoint } from '@/lib/trackViewPoints';
import { useViewStore } from '@/stores/useViewStore';

/**
 * Moves the marker to `at`, its tooltip where the tooltip's box lies inside the map, measured with
 * its new lines, and above the credits along the map's foot (`credits` pixels tall), which are drawn
 * over the tooltips. The one layout this reads is the tooltip's, right after its lines were set.
 */
function moveTo(map: L.Map, marker: L.CircleMarker, at: L.LatLng, credits: number): void {
  const tooltip = marker.getTooltip();
  const element = tooltip?.getElement();
  if (tooltip && element) {
    const size = map.getSize();
    const place = hoverTooltipPlacement(
      map.latLngToContainerPoint(at),
      { width: element.offsetWidth, height: element.offsetHeight },
      { width: size.x, height: Math.max(0, size.y - credits) },
    );
    tooltip.options.direction = place.direction;
    tooltip.options.offset = L.point(place.offset);
    element.style.setProperty('--hover-tip-shift', `${place.tipShift}px`);
  }
  // Moves the tooltip with the marker, placed by the options above.
  marker.setLatLng(at);
}

/**
 * The hovered point, from the map or a chart, with its figures beside it where they fit whole.
 * It follows the view store by itself, in the store's own update: a hover renders nothing, and
 * the marker has moved before the frame that shows the charts' cursors is drawn.
 */
export function HoverMarker({ points }: { points: readonly TrackViewPoint[] }) {
  const map = useMap();

  useEffect(() => {
    let marker: L.CircleMarker | null = null;
    let content: HTMLElement | null = null;
    let shown: number | null = null;
    const show = (index: number | null) => {
      if (index === shown && marker !== null) return;
      shown = index;
      const p = index === null ? undefined : points[index];
      // A point without a position has no place on the map: the charts alone show it.
      if (p === undefined || !hasPosition(p)) {
        marker?.remove();
        marker = null;
        return;
      }
      const at = L.latLng(p.lat, p.lon);
      // Read before this move writes anything, so that reading it lays nothing out.
      const credits = map.attributionControl?.getContainer()?.offsetHeight ?? 0;
      if (marker && content) {
        hoverTooltipContent(p, content);
      } else {
        content = hoverTooltipContent(p);
        marker = L.circleMarker(at, {
          radius: 5,
          color: '#ffffff',
          weight: 2,
          fillColor: '#3b82f6',
          fillOpacity: 0.9,
          interactive: false,
        })
          .bindTooltip(content, { permanent: true, direction: 'top', offset: [0, -10], className: 'track-hover-tooltip' })
          .addTo(map);
      }
      moveTo(map, marker, at, credits);
      markAfterPaint(MARKS.mapHoverPainted, { index });
    };
    show(useViewStore.getState().hoverPointIndex);
    const unsubscribe = useViewStore.subscribe((s) => show(s.hoverPointIndex));
    return () => {
      unsubscribe();
      marker?.remove();
    };
  }, [map, points]);

  return null;
}
