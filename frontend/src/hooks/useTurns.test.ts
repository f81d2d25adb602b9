import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { manualPace } from '@/test/manualPace';
import type { Pace } from '@/lib/nextTask';
import { useTurns } from './useTurns';

type Props = { keys: readonly string[]; data: string; pace?: Pace; perTurn?: number };

function turns(initial: Props) {
  const hook = renderHook((p: Props) => useTurns(p.keys, p.data, p.pace, p.perTurn), { initialProps: initial });
  const seen = () => Object.fromEntries(initial.keys.map((k) => [k, hook.result.current.get(k) ?? '-']));
  return { ...hook, seen };
}

const KEYS = ['a', 'b', 'c'] as const;

describe('useTurns', () => {
  it('hands every key the data at once without a pace', () => {
    const t = turns({ keys: KEYS, data: 'one' });
    expect(t.seen()).toEqual({ a: 'one', b: 'one', c: 'one' });
    t.rerender({ keys: KEYS, data: 'two' });
    expect(t.seen()).toEqual({ a: 'two', b: 'two', c: 'two' });
  });

  it.each([
    {
      perTurn: 1,
      steps: [
        { a: '-', b: '-', c: '-' },
        { a: 'one', b: '-', c: '-' },
        { a: 'one', b: 'one', c: '-' },
        { a: 'one', b: 'one', c: 'one' },
      ],
    },
    {
      perTurn: 2,
      steps: [
        { a: '-', b: '-', c: '-' },
        { a: 'one', b: 'one', c: '-' },
        { a: 'one', b: 'one', c: 'one' },
      ],
    },
  ])('hands the keys the data in their order, $perTurn a turn, each turn a task of its own, until all have it', ({ perTurn, steps }) => {
    const { pace, queue, step } = manualPace();
    const t = turns({ keys: KEYS, data: 'one', pace, perTurn });
    for (const [k, expected] of steps.entries()) {
      if (k > 0) step();
      expect(t.seen()).toEqual(expected);
    }
    // Once every key has it, nothing more is asked of the pace.
    expect(queue).toHaveLength(0);
  });

  it('starts again from the first key on new data, the old data going no further', () => {
    const { pace, queue, step } = manualPace();
    const t = turns({ keys: KEYS, data: 'one', pace });
    step();
    step();
    expect(t.seen()).toEqual({ a: 'one', b: 'one', c: '-' });

    t.rerender({ keys: KEYS, data: 'two', pace });
    // Each key keeps what it drew until its turn; the turn that would have brought "one" to c is gone.
    expect(queue).toHaveLength(1);
    expect(t.seen()).toEqual({ a: 'one', b: 'one', c: '-' });
    step();
    expect(t.seen()).toEqual({ a: 'two', b: 'one', c: '-' });
    step();
    step();
    expect(t.seen()).toEqual({ a: 'two', b: 'two', c: 'two' });
    expect(queue).toHaveLength(0);
  });

  it('lets a key that is no longer shown go of what it drew', () => {
    const { pace, step } = manualPace();
    const t = turns({ keys: KEYS, data: 'one', pace });
    step();
    step();
    step();
    t.rerender({ keys: ['b', 'c'], data: 'two', pace });
    step();
    t.rerender({ keys: KEYS, data: 'two', pace });
    expect(t.seen()).toEqual({ a: '-', b: 'two', c: 'one' });
  });

  it('asks nothing more of the pace once unmounted', () => {
    const { pace, queue } = manualPace();
    turns({ keys: KEYS, data: 'one', pace }).unmount();
    expect(queue).toHaveLength(0);
  });
});
