import { useEffect, useRef } from 'react';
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

/** The hovered point, from the map or a chart, with its figures beside it where they fit whole. */
export function HoverMarker({ points }: { points: readonly TrackViewPoint[] }) {
  const map = useMap();
  const index = useViewStore((s) => s.hoverPointIndex);
  const marker = useRef<L.CircleMarker | null>(null);

  useEffect(() => {
    const p = index === null ? undefined : points[index];
    // A point without a position has no place on the map: the charts alone show it.
    if (p === undefined || !hasPosition(p)) {
      marker.current?.remove();
      marker.current = null;
      return;
    }
    const content = hoverTooltipContent(p);
    if (marker.current) {
      marker.current.setLatLng([p.lat, p.lon]).setTooltipContent(content);
    } else {
      marker.current = L.circleMarker([p.lat, p.lon], {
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
    placeInside(map, marker.current);
    markAfterPaint(MARKS.mapHoverPainted, { index });
  }, [map, index, points]);

  useEffect(
    () => () => {
      marker.current?.remove();
      marker.current = null;
    },
    [map],
  );

  return null;
}
