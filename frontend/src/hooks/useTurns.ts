import { useEffect, useMemo, useRef, useState } from 'react';
import type { Pace } from '@/lib/nextTask';

/**
 * What each of `keys` draws: `data` for the keys whose turn has come, in their order, `perTurn`
 * keys a turn and each turn a task of its own by `pace`, so that no task renders and commits them
 * all; until then the data a key drew before, or undefined for a key that has drawn nothing yet.
 * New data before the last turn starts the turns again from the first key and drops the old ones
 * still to come. Without a pace every key draws `data` at once.
 */
export function useTurns<K, D>(keys: readonly K[], data: D, pace?: Pace, perTurn = 1): ReadonlyMap<K, D> {
  const [drawn, setDrawn] = useState<ReadonlyMap<K, D>>(() => new Map());
  const waiting = pace === undefined ? undefined : keys.find((key) => drawn.get(key) !== data);
  const shownKeys = useRef(keys);
  shownKeys.current = keys;

  useEffect(() => {
    if (pace === undefined || waiting === undefined) return;
    return pace(() =>
      setDrawn((before) => {
        // A key no longer shown lets go of what it drew: that may be a whole other track.
        const after = new Map<K, D>();
        let turns = perTurn;
        for (const key of shownKeys.current) {
          const had = before.get(key);
          if (had !== data && turns > 0) {
            after.set(key, data);
            turns -= 1;
          } else if (had !== undefined) after.set(key, had);
        }
        return after;
      }),
    );
  }, [pace, perTurn, waiting, data]);

  const all = useMemo(() => new Map(keys.map((key) => [key, data])), [keys, data]);
  return pace === undefined ? all : drawn;
}
