import type { ChartFrame } from '@/lib/chartFrame';
import { useSpikes } from '@/stores/editing/spikes';
import { useTool } from '@/stores/editing/tool';
import { PointDot, presentAt } from './PointDot';

/** The spike candidates in one chart, grey when excluded from the removal. */
export function SpikeHighlights({ frame, values }: { frame: ChartFrame; values: Float64Array }) {
  const activeTool = useTool((s) => s.activeTool);
  const candidates = useSpikes((s) => s.spikeCandidates);
  const excluded = useSpikes((s) => s.spikesExcluded);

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
