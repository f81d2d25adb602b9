// The shell's store plug-in over a fake bridge: store files as plain objects, so a test seeds a
// file, runs the page and reads back what was set and what was saved.
import type { FakeBridge } from './fakeBridge';

export interface FakeStores {
  /** The live content of each opened or seeded file, including values set but not yet saved. */
  files: Record<string, Record<string, unknown>>;
  /** The content of each file as of its last save. */
  saved: Record<string, Record<string, unknown>>;
  /** Makes every operation on this file fail with the given raw value. */
  fail(file: string, error?: unknown): void;
}

export function installFakeStores(fake: FakeBridge, seed: Record<string, Record<string, unknown>> = {}): FakeStores {
  const files: FakeStores['files'] = structuredClone(seed);
  const saved: FakeStores['saved'] = structuredClone(seed);
  const failing = new Map<string, unknown>();
  const byRid = new Map<number, string>();
  const rids = new Map<string, number>();
  const fileOf = (args: Record<string, unknown>) => {
    const file = byRid.get(args.rid as number);
    if (file === undefined) throw `No store is open under id ${String(args.rid)}`;
    if (failing.has(file)) throw failing.get(file);
    return file;
  };
  fake.on('plugin:store|load', ({ path }) => {
    const file = path as string;
    if (failing.has(file)) throw failing.get(file);
    if (!rids.has(file)) {
      rids.set(file, rids.size + 1);
      byRid.set(rids.size, file);
    }
    files[file] ??= {};
    return rids.get(file);
  });
  fake.on('plugin:store|get', (args) => {
    const content = files[fileOf(args)];
    const key = args.key as string;
    return key in content ? [content[key], true] : [null, false];
  });
  fake.on('plugin:store|set', (args) => {
    files[fileOf(args)][args.key as string] = structuredClone(args.value);
    return null;
  });
  fake.on('plugin:store|save', (args) => {
    const file = fileOf(args);
    saved[file] = structuredClone(files[file]);
    return null;
  });
  return {
    files,
    saved,
    fail: (file, error = `cannot read ${file}`) => failing.set(file, error),
  };
}
