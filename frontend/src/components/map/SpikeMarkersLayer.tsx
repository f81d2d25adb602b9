import { useEffect, useRef } from 'react';
import L from 'leaflet';
import { useMap } from 'react-leaflet';
import { hasPosition } from '@/lib/trackViewPoints';
import { useSpikes } from '@/stores/editing/spikes';
import { useTool } from '@/stores/editing/tool';

/** One circle per spike candidate: red while it will be removed, grey once excluded. */
export function SpikeMarkersLayer() {
  const map = useMap();
  const activeTool = useTool((s) => s.activeTool);
  const candidates = useSpikes((s) => s.spikeCandidates);
  const excluded = useSpikes((s) => s.spikesExcluded);
  const group = useRef<L.LayerGroup | null>(null);

  useEffect(() => {
    const shown = activeTool === 'spike-detection' ? candidates : [];
    if (shown.length === 0 && !group.current) return;
    group.current ??= L.layerGroup().addTo(map);
    group.current.clearLayers();
    for (const c of shown) {
      if (!hasPosition(c)) continue;
      const out = excluded.has(c.point_index);
      const color = out ? '#6b7280' : '#ef4444';
      L.circleMarker([c.lat, c.lon], {
        radius: 7,
        weight: 2,
        color,
        fillColor: color,
        fillOpacity: out ? 0.3 : 0.8,
        interactive: false,
      }).addTo(group.current);
    }
  }, [map, activeTool, candidates, excluded]);

  useEffect(
    () => () => {
      group.current?.remove();
      group.current = null;
    },
    [map],
  );

  return null;
}
