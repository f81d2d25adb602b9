import { describe, expect, it, vi } from 'vitest';
import { paintQueue } from './paintQueue';

// A pace whose tasks run when the test says so.
function manualPace() {
  const tasks: (() => void)[] = [];
  const pace = (run: () => void) => {
    tasks.push(run);
    return () => tasks.splice(tasks.indexOf(run), 1);
  };
  return { pace, tasks, runTask: () => tasks.shift()!() };
}

type Step = ['add', string] | ['after', string] | ['drop', string] | ['task'];

describe('paintQueue', () => {
  // What has run after each step of a script: pieces one a task in order, followers right after
  // the last piece queued before them, dropped work never.
  const cases: [string, Step[], string[][]][] = [
    ['one piece a task, in order', [['add', 'a'], ['add', 'b'], ['task'], ['task']], [[], [], ['a'], ['a', 'b']]],
    ['nothing runs in the task that queues', [['add', 'a'], ['after', 'x'], ['task']], [[], [], ['a', 'x']]],
    ['a follower runs with the piece before it', [['add', 'a'], ['add', 'b'], ['after', 'x'], ['add', 'c'], ['task'], ['task'], ['task']],
      [[], [], [], [], ['a'], ['a', 'b', 'x'], ['a', 'b', 'x', 'c']]],
    ['a follower with nothing waiting runs at once', [['after', 'x'], ['add', 'a'], ['task']], [['x'], ['x'], ['x', 'a']]],
    ['a dropped piece never runs', [['add', 'a'], ['add', 'b'], ['drop', 'a'], ['task']], [[], [], [], ['b']]],
    ['a follower of dropped pieces runs in the next task', [['add', 'a'], ['after', 'x'], ['drop', 'a'], ['task']], [[], [], [], ['x']]],
    ['a dropped follower never runs', [['add', 'a'], ['after', 'x'], ['drop', 'x'], ['task']], [[], [], [], ['a']]],
  ];
  it.each(cases)('%s', (_, script, expected) => {
    const { pace, tasks, runTask } = manualPace();
    const queue = paintQueue(pace);
    const ran: string[] = [];
    const drops = new Map<string, () => void>();
    const seen = script.map((step) => {
      if (step[0] === 'add') drops.set(step[1], queue.add(() => ran.push(step[1])));
      else if (step[0] === 'after') drops.set(step[1], queue.afterAll(() => ran.push(step[1])));
      else if (step[0] === 'drop') drops.get(step[1])!();
      else runTask();
      return [...ran];
    });
    expect(seen).toEqual(expected);
    expect(tasks).toHaveLength(0);
  });

  it('runs a follower once the work held before it is done too, whatever is held after it', async () => {
    const { pace, runTask } = manualPace();
    const queue = paintQueue(pace);
    const ran: string[] = [];
    let finish = () => {};
    queue.hold(new Promise<void>((resolve) => (finish = resolve)));
    queue.add(() => ran.push('a'));
    queue.afterAll(() => ran.push('x'));
    const dropped = queue.afterAll(() => ran.push('y'));
    queue.hold(new Promise<void>(() => {}));
    dropped();
    runTask();
    await Promise.resolve();
    expect(ran).toEqual(['a']);
    finish();
    await vi.waitFor(() => expect(ran).toEqual(['a', 'x']));
  });

  it('goes on with the next piece when one throws', () => {
    const { pace, runTask } = manualPace();
    const queue = paintQueue(pace);
    const ran: string[] = [];
    queue.add(() => {
      throw new Error('no context');
    });
    queue.add(() => ran.push('b'));
    expect(runTask).toThrow('no context');
    runTask();
    expect(ran).toEqual(['b']);
  });
});
