import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useMap } from 'react-leaflet';
import { Checkbox } from '@/components/ui/checkbox';
import { LineCanvasLayer, type LineStroke } from '@/lib/map/LineCanvasLayer';
import { TrackGeometry } from '@/lib/map/trackGeometry';
import type { MergePreviewResult } from '@/lib/nativeCommands';
import { mergeOverlayColors } from '@/lib/trackColors';
import { useMergePairing } from '@/stores/editing/merge';
import { ensurePane, fitToBounds } from './panes';

type MergeLine = 'primary' | 'secondary' | 'merged';

const LINES: readonly { key: MergeLine; width: number; opacity: number }[] = [
  { key: 'primary', width: 3, opacity: 0.7 },
  { key: 'secondary', width: 3, opacity: 0.7 },
  { key: 'merged', width: 4, opacity: 0.9 },
];

function useMergeGeometries(preview: MergePreviewResult): Record<MergeLine, TrackGeometry> {
  return useMemo(
    () => ({
      primary: new TrackGeometry(preview.primary_points),
      secondary: new TrackGeometry(preview.secondary_points),
      merged: new TrackGeometry(preview.merged_points),
    }),
    [preview],
  );
}

function useShown(): Record<MergeLine, boolean> {
  const primary = useMergePairing((s) => s.mergeShowPrimary);
  const secondary = useMergePairing((s) => s.mergeShowSecondary);
  const merged = useMergePairing((s) => s.mergeShowMerged);
  return useMemo(() => ({ primary, secondary, merged }), [primary, secondary, merged]);
}

/** The lines of the merge preview that are switched on, the merged one on top. */
export function MergeOverlays({ preview }: { preview: MergePreviewResult }) {
  const map = useMap();
  const geometries = useMergeGeometries(preview);
  const shown = useShown();
  const [layer, setLayer] = useState<LineCanvasLayer | null>(null);

  useEffect(() => {
    const made = new LineCanvasLayer({ pane: ensurePane(map, 'mergeLines'), className: 'merge-lines-canvas' }).addTo(map);
    setLayer(made);
    return () => {
      made.remove();
      setLayer(null);
    };
  }, [map]);

  useEffect(() => {
    const strokes: LineStroke[] = LINES.filter((l) => shown[l.key] && geometries[l.key].length >= 2).map((l) => ({
      kind: 'solid',
      geometry: geometries[l.key],
      from: 0,
      to: geometries[l.key].length - 1,
      color: mergeOverlayColors[l.key],
      width: l.width,
      opacity: l.opacity,
    }));
    layer?.setStrokes(strokes);
  }, [layer, geometries, shown]);

  return null;
}

/** Fits the lines that are switched on; with all of them off the view stays. */
export function FitToMergePreview({ preview }: { preview: MergePreviewResult }) {
  const map = useMap();
  const geometries = useMergeGeometries(preview);
  const shown = useShown();

  useEffect(() => {
    let all: ReturnType<TrackGeometry['bounds']> = null;
    for (const { key } of LINES) {
      const b = shown[key] ? geometries[key].bounds() : null;
      if (!b) continue;
      all = all
        ? {
            south: Math.min(all.south, b.south),
            west: Math.min(all.west, b.west),
            north: Math.max(all.north, b.north),
            east: Math.max(all.east, b.east),
          }
        : b;
    }
    fitToBounds(map, all);
  }, [map, geometries, shown]);

  return null;
}

const LABELS: Record<MergeLine, 'merge.primary_label' | 'merge.secondary_label' | 'merge.merged_label'> = {
  primary: 'merge.primary_label',
  secondary: 'merge.secondary_label',
  merged: 'merge.merged_label',
};

/** The card over the map's top right corner that switches the preview's lines. */
export function MergeOverlayLegend() {
  const { t } = useTranslation();
  const shown = useShown();
  const toggles: Record<MergeLine, () => void> = {
    primary: useMergePairing((s) => s.toggleMergeShowPrimary),
    secondary: useMergePairing((s) => s.toggleMergeShowSecondary),
    merged: useMergePairing((s) => s.toggleMergeShowMerged),
  };
  return (
    <div
      data-map-overlay
      data-testid="merge-overlay-legend"
      className="absolute top-2 right-2 z-[1100] flex flex-col gap-1 rounded-md border bg-card p-2 text-xs text-card-foreground shadow-md"
    >
      {LINES.map(({ key }) => (
        <div key={key} className="flex cursor-pointer items-center gap-2 select-none" onClick={toggles[key]}>
          <Checkbox
            checked={shown[key]}
            aria-label={t(LABELS[key])}
            onClick={(e) => e.stopPropagation()}
            onCheckedChange={toggles[key]}
          />
          <span className="size-2.5 rounded-full" style={{ backgroundColor: mergeOverlayColors[key] }} />
          <span>{t(LABELS[key])}</span>
        </div>
      ))}
    </div>
  );
}
