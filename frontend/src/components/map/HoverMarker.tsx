import { useEffect } from 'react';
import L from 'leaflet';
import { useMap } from 'react-leaflet';
import { hoverTooltipContent, hoverTooltipPlacement } from '@/lib/map/hoverTooltip';
import { MARKS, markAfterPaint } from '@/lib/marks';
import { hasPosition, type TrackViewPoint } from '@/lib/trackViewPoints';
import { useViewStore } from '@/stores/useViewStore';

/**
 * Opens the marker's tooltip where its box lies inside the map, measured as it now reads, and
 * above the credits along the map's foot, which are drawn over the tooltips.
 */
function placeInside(map: L.Map, marker: L.CircleMarker): void {
  const tooltip = marker.getTooltip();
  const element = tooltip?.getElement();
  if (!tooltip || !element) return;
  const size = map.getSize();
  const credits = map.attributionControl?.getContainer()?.offsetHeight ?? 0;
  const place = hoverTooltipPlacement(
    map.latLngToContainerPoint(marker.getLatLng()),
    { width: element.offsetWidth, height: element.offsetHeight },
    { width: size.x, height: Math.max(0, size.y - credits) },
  );
  tooltip.options.direction = place.direction;
  tooltip.options.offset = L.point(place.offset);
  element.style.setProperty('--hover-tip-shift', `${place.tipShift}px`);
  tooltip.update();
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
      const content = hoverTooltipContent(p);
      if (marker) {
        marker.setLatLng([p.lat, p.lon]).setTooltipContent(content);
      } else {
        marker = L.circleMarker([p.lat, p.lon], {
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
      placeInside(map, marker);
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
