import { useMemo } from 'react';
import 'leaflet/dist/leaflet.css';
import { MapContainer } from 'react-leaflet';
import { MARKS, timed } from '@/lib/marks';
import { trackGeometry } from '@/lib/trackColumns';
import { hasPosition, type TrackViewPoint } from '@/lib/trackViewPoints';
import { useMergePairing } from '@/stores/editing/merge';
import { BaseLayerSwitch } from './map/BaseLayerSwitch';
import { EndAnimationsOnRemove } from './map/EndAnimationsOnRemove';
import { FitToTrack } from './map/FitToTrack';
import { GradientChannelBar, offeredChannels } from './map/GradientChannelBar';
import { GradientTrack } from './map/GradientTrack';
import { HoverMarker } from './map/HoverMarker';
import { FitToMergePreview, MergeOverlayLegend, MergeOverlays } from './map/MergeOverlays';
import { ResetViewControl } from './map/ResetViewControl';
import { SelectionPreviewLayer } from './map/SelectionPreviewLayer';
import { SpikeMarkersLayer } from './map/SpikeMarkersLayer';
import { TrackEndpointMarkers } from './map/TrackEndpointMarkers';
import { useRehearsal } from './rehearsal';

/** A new map for a track that starts elsewhere; the same start keeps the map. */
export function mapKey(points: readonly TrackViewPoint[]): string {
  const start = points.find(hasPosition);
  if (start === undefined) return 'map-empty';
  return `map-${start.lat.toFixed(4)}-${start.lon.toFixed(4)}`;
}

/**
 * The selected track on a map, coloured by a channel, with the tools' layers over it; `held`
 * while newer points are on their way, its line not drawn again until they are in.
 */
export function TrackMap({ points, held = false }: { points: TrackViewPoint[]; held?: boolean }) {
  const rehearsal = useRehearsal();
  const geometry = useMemo(
    () => (rehearsal ? trackGeometry(points) : timed(MARKS.mapGeometry, () => trackGeometry(points))),
    [points, rehearsal],
  );
  const channels = useMemo(() => offeredChannels(points), [points]);
  const mergePreview = useMergePairing((s) => s.mergePreview);

  return (
    <div className="flex h-full min-h-0 w-full min-w-0 flex-col" data-testid="track-map">
      <div className="relative min-h-0 flex-1">
        <MapContainer key={mapKey(points)} center={[0, 0]} zoom={2} className="h-full w-full">
          <EndAnimationsOnRemove />
          {!rehearsal && <BaseLayerSwitch />}
          <ResetViewControl geometry={geometry} />
          <FitToTrack geometry={geometry} yielded={mergePreview !== null} />
          <GradientTrack points={points} geometry={geometry} held={held} />
          <TrackEndpointMarkers points={points} />
          <HoverMarker points={points} />
          <SelectionPreviewLayer geometry={geometry} />
          <SpikeMarkersLayer />
          {mergePreview && (
            <>
              <MergeOverlays preview={mergePreview} />
              <FitToMergePreview preview={mergePreview} />
            </>
          )}
        </MapContainer>
        {mergePreview && <MergeOverlayLegend />}
      </div>
      <GradientChannelBar channels={channels} />
    </div>
  );
}
