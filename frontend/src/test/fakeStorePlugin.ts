// The shell's store plug-in answered over the fake bridge: each file has the content the shell
// holds in memory and the content last saved to disk, as the real plug-in keeps them.
import type { FakeBridge } from './fakeBridge';

type StoreOp = 'load' | 'get' | 'set' | 'delete' | 'save';

export interface FakeStoreFiles {
  /** What each file holds on disk (after the last save). */
  disk: Map<string, Record<string, unknown>>;
  /** Every set, in order: file, key, value. */
  sets: { file: string; key: string; value: unknown }[];
  /** Makes the next calls of an operation fail with the shell's plain text, until cleared. */
  failing: Set<StoreOp>;
  /** Holds every later call of an operation back until the promise settles; cleared by deleting. */
  held: Map<StoreOp, Promise<unknown>>;
}

export function installStorePlugin(
  bridge: FakeBridge,
  initial: Record<string, Record<string, unknown>> = {},
): FakeStoreFiles {
  const disk = new Map(Object.entries(initial).map(([f, c]) => [f, { ...c }]));
  const memory = new Map<string, Record<string, unknown>>();
  const names: string[] = [];
  const files: FakeStoreFiles = { disk, sets: [], failing: new Set(), held: new Map() };
  const check = (op: StoreOp) => {
    if (files.failing.has(op)) throw `store ${op} failed`;
  };
  // A held operation answers only once the test lets it go.
  const answer = (op: StoreOp, work: (args: Record<string, unknown>) => unknown) =>
    (args: Record<string, unknown>) => {
      const hold = files.held.get(op);
      return hold ? hold.then(() => work(args)) : work(args);
    };
  const fileOf = (args: Record<string, unknown>) => {
    const name = names[(args.rid as number) - 1];
    if (name === undefined) throw `No store is open under id ${String(args.rid)}`;
    return name;
  };
  bridge.on('plugin:store|load', answer('load', (args) => {
    check('load');
    const path = args.path as string;
    if (!memory.has(path)) memory.set(path, { ...(disk.get(path) ?? {}) });
    if (!names.includes(path)) names.push(path);
    return names.indexOf(path) + 1;
  }));
  bridge.on('plugin:store|get', answer('get', (args) => {
    check('get');
    const content = memory.get(fileOf(args))!;
    const key = args.key as string;
    return Object.hasOwn(content, key) ? [content[key], true] : [null, false];
  }));
  bridge.on('plugin:store|set', answer('set', (args) => {
    check('set');
    const file = fileOf(args);
    files.sets.push({ file, key: args.key as string, value: args.value });
    memory.get(file)![args.key as string] = args.value;
    return null;
  }));
  bridge.on('plugin:store|delete', answer('delete', (args) => {
    check('delete');
    const content = memory.get(fileOf(args))!;
    const key = args.key as string;
    const had = Object.hasOwn(content, key);
    delete content[key];
    return had;
  }));
  bridge.on('plugin:store|save', answer('save', (args) => {
    check('save');
    const file = fileOf(args);
    disk.set(file, { ...memory.get(file)! });
    return null;
  }));
  return files;
}
