import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import L from 'leaflet';
import { Maximize } from 'lucide-react';
import { useMap } from 'react-leaflet';
import type { TrackGeometry } from '@/lib/map/trackGeometry';
import { fitToBounds } from './panes';

/** A bar button under the zoom buttons that fits the whole track again. */
export function ResetViewControl({ geometry }: { geometry: TrackGeometry }) {
  const map = useMap();
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  const disabled = geometry.length === 0;

  // Presses and double clicks stay on the button: they neither drag nor zoom the map.
  useEffect(() => {
    if (ref.current) L.DomEvent.disableClickPropagation(ref.current);
  }, []);

  return (
    <div className="leaflet-top leaflet-left" style={{ top: 66 }}>
      <div ref={ref} className="leaflet-control leaflet-bar">
        <a
          href="#"
          role="button"
          data-testid="map-reset-view"
          title={t('map.reset_view')}
          aria-label={t('map.reset_view')}
          aria-disabled={disabled}
          className={disabled ? 'leaflet-disabled' : undefined}
          style={{ width: 30, height: 30, display: 'flex', alignItems: 'center', justifyContent: 'center' }}
          onClick={(e) => {
            e.preventDefault();
            if (!disabled) fitToBounds(map, geometry.bounds());
          }}
        >
          <Maximize size={16} aria-hidden />
        </a>
      </div>
    </div>
  );
}
