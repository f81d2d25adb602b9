import type { ChartFrame } from '@/lib/chartFrame';
import { useEditingStore } from '@/stores/useEditingStore';
import { PointDot, presentAt } from './PointDot';

/** The spike candidates in one chart, grey when excluded from the removal. */
export function SpikeHighlights({ frame, values }: { frame: ChartFrame; values: Float64Array }) {
  const activeTool = useEditingStore((s) => s.activeTool);
  const candidates = useEditingStore((s) => s.spikeCandidates);
  const excluded = useEditingStore((s) => s.spikesExcluded);

  if (activeTool !== 'spike-detection') return null;
  return candidates
    .filter((c) => presentAt(values, c.point_index))
    .map((c) => {
      const out = excluded.has(c.point_index);
      return (
        <PointDot
          key={`spike-${c.point_index}`}
          frame={frame}
          index={c.point_index}
          value={values[c.point_index]}
          fill={out ? '#6b7280' : '#ef4444'}
          fillOpacity={out ? 0.4 : 0.9}
          stroke={out ? '#6b7280' : '#dc2626'}
        />
      );
    });
}
