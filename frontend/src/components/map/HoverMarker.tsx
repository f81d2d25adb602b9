import { useEffect, useRef } from 'react';
import L from 'leaflet';
import { useMap } from 'react-leaflet';
import { hoverTooltipContent } from '@/lib/map/hoverTooltip';
import { MARKS, markAfterPaint } from '@/lib/marks';
import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { useViewStore } from '@/stores/useViewStore';

/** The hovered point, from the map or a chart, with its figures above it. */
export function HoverMarker({ points }: { points: readonly TrackViewPoint[] }) {
  const map = useMap();
  const index = useViewStore((s) => s.hoverPointIndex);
  const marker = useRef<L.CircleMarker | null>(null);

  useEffect(() => {
    if (index === null || index < 0 || index >= points.length) {
      marker.current?.remove();
      marker.current = null;
      return;
    }
    const p = points[index];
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
