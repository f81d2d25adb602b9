import { nextTask, type Pace } from '@/lib/nextTask';

/**
 * Work that waits its turn, one piece a task in the order queued, so that no task pays for all of
 * it at once: the page answers its input between pieces.
 */
export interface PaintQueue {
  /** Queues `paint` after every piece already waiting; hands back what drops it if still waiting. */
  add(paint: () => void): () => void;
  /**
   * Runs `then` right after the last piece queued before it, in that piece's task, or at once when
   * nothing waits, and not before every piece of work held before it is done; hands back what
   * drops it if still waiting.
   */
  afterAll(then: () => void): () => void;
  /** Work done elsewhere, by `done`, that what follows waits for like a piece; `done` never rejects. */
  hold(done: Promise<void>): void;
}

interface Entry {
  run: () => void;
  /** A piece that takes a task of its own; otherwise it follows the piece before it. */
  piece: boolean;
}

export function paintQueue(pace: Pace): PaintQueue {
  const waiting: Entry[] = [];
  let turn: (() => void) | null = null;

  const drop = (entry: Entry) => () => {
    const at = waiting.indexOf(entry);
    if (at >= 0) waiting.splice(at, 1);
    if (waiting.length === 0 && turn) {
      turn();
      turn = null;
    }
  };

  const nextTurn = () => {
    if (turn || waiting.length === 0) return;
    turn = pace(() => {
      turn = null;
      try {
        // Whatever waited on pieces since dropped has nothing left to wait for.
        while (waiting.length > 0 && !waiting[0].piece) waiting.shift()!.run();
        waiting.shift()?.run();
        while (waiting.length > 0 && !waiting[0].piece) waiting.shift()!.run();
      } finally {
        nextTurn();
      }
    });
  };

  const queue = (entry: Entry) => {
    waiting.push(entry);
    nextTurn();
    return drop(entry);
  };

  const held = new Set<Promise<void>>();

  const afterPieces = (then: () => void) => {
    if (!waiting.some((e) => e.piece)) {
      then();
      return () => {};
    }
    return queue({ run: then, piece: false });
  };

  return {
    add: (paint) => queue({ run: paint, piece: true }),
    afterAll: (then) => {
      if (held.size === 0) return afterPieces(then);
      const before = Promise.all(held);
      let dropped = false;
      const drop = afterPieces(() => void before.then(() => dropped || then()));
      return () => {
        dropped = true;
        drop();
      };
    },
    hold: (done) => {
      held.add(done);
      void done.then(() => held.delete(done));
    },
  };
}

/** The charts' curve bitmaps, one a task, top chart first. */
export const curvePaints = paintQueue(nextTask);
