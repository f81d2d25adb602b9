import { CircleMarker } from 'react-leaflet';
import { hasPosition, type TrackViewPoint } from '@/lib/trackViewPoints';

/** Green at the start, red at the end, the end drawn over the start; both where a point has a position. */
export function TrackEndpointMarkers({ points }: { points: readonly TrackViewPoint[] }) {
  const first = points.find(hasPosition);
  const last = points.findLast(hasPosition);
  if (first === undefined || last === undefined) return null;
  return (
    <>
      <CircleMarker
        center={[first.lat, first.lon]}
        radius={6}
        interactive={false}
        pathOptions={{ color: '#16a34a', weight: 2, fillColor: '#22c55e', fillOpacity: 1 }}
      />
      <CircleMarker
        center={[last.lat, last.lon]}
        radius={6}
        interactive={false}
        pathOptions={{ color: '#dc2626', weight: 2, fillColor: '#ef4444', fillOpacity: 1 }}
      />
    </>
  );
}
