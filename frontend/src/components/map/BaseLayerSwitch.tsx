import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import L from 'leaflet';
import { useMap } from 'react-leaflet';

const OSM_COPYRIGHT = '<a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a>';

/** The two base maps. The hosts are settings of this build; tiles are fetched over TLS. */
export const tileLayers = {
  terrain: {
    url: 'https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png',
    subdomains: 'abc',
    maxZoom: 17,
    attribution:
      `Map data: &copy; ${OSM_COPYRIGHT} contributors, SRTM | Map style: &copy; ` +
      '<a href="https://opentopomap.org">OpenTopoMap</a> ' +
      '(<a href="https://creativecommons.org/licenses/by-sa/3.0/">CC-BY-SA</a>)',
  },
  street: {
    url: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png',
    maxZoom: 19,
    attribution: `&copy; ${OSM_COPYRIGHT} contributors`,
  },
} as const;

export type BaseLayerKey = keyof typeof tileLayers;

/** The map library's layer switch, collapsed, top right; terrain at start. */
export function BaseLayerSwitch() {
  const map = useMap();
  const { t, i18n } = useTranslation();
  const [layers, setLayers] = useState<Record<BaseLayerKey, L.TileLayer> | null>(null);

  useEffect(() => {
    const made = {
      terrain: L.tileLayer(tileLayers.terrain.url, tileLayers.terrain),
      street: L.tileLayer(tileLayers.street.url, tileLayers.street),
    };
    made.terrain.addTo(map);
    setLayers(made);
    return () => {
      made.terrain.remove();
      made.street.remove();
    };
  }, [map]);

  // The switch lists the layers by their names in the current language; it is built again when
  // the language changes, and the layer on the map stays chosen.
  useEffect(() => {
    if (!layers) return;
    const control = L.control
      .layers({ [t('map.layers.terrain')]: layers.terrain, [t('map.layers.street')]: layers.street }, undefined, {
        collapsed: true,
        position: 'topright',
      })
      .addTo(map);
    return () => {
      control.remove();
    };
  }, [map, layers, t, i18n.language]);

  return null;
}
