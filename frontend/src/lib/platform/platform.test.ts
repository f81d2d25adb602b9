import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { installFakeBridge } from '@/test/fakeBridge';
import * as dialog from './dialog';
import { onDragDropEvent } from './event';
import { revealItemInDir } from './opener';
import { locale, platform } from './os';
import { documentDir, resolveResource } from './path';

describe('shell operations', () => {
  it.each([
    [
      'open dialog with several files',
      () => dialog.open({ multiple: true, filters: [{ name: 'GPS', extensions: ['gpx', 'fit'] }] }),
      'plugin:dialog|open',
      { multiple: true, filters: [{ name: 'GPS', extensions: ['gpx', 'fit'] }] },
    ],
    ['open dialog for a folder', () => dialog.open({ directory: true, defaultPath: '/home/u' }), 'plugin:dialog|open', { directory: true, defaultPath: '/home/u' }],
    [
      'save dialog',
      () => dialog.save({ defaultPath: '/d/ride.fit', filters: [{ name: 'FIT', extensions: ['fit'] }], title: undefined }),
      'plugin:dialog|save',
      { defaultPath: '/d/ride.fit', filters: [{ name: 'FIT', extensions: ['fit'] }] },
    ],
    ['reveal', () => revealItemInDir('/d/ride.gpx'), 'plugin:opener|reveal_item_in_dir', { paths: ['/d/ride.gpx'] }],
    ['documents', () => documentDir(), 'plugin:path|resolve_directory', { directory: 'Document' }],
    ['resource', () => resolveResource('resources/demo-track.gpx'), 'plugin:path|resolve_directory', { directory: 'Resource', path: 'resources/demo-track.gpx' }],
  ])('%s sends the keys the shell reads', async (_name, call, cmd, args) => {
    const fake = installFakeBridge();
    fake.on(cmd, () => null);
    await call();
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it('passes a cancelled dialog on as null and a refusal as the raw value', async () => {
    const fake = installFakeBridge();
    fake.on('plugin:dialog|open', () => null);
    await expect(dialog.open()).resolves.toBeNull();
    fake.on('plugin:dialog|save', () => {
      throw 'Command plugin:dialog|save not allowed by ACL';
    });
    await expect(dialog.save()).rejects.toBe('Command plugin:dialog|save not allowed by ACL');
  });

  it.each([
    ['de-AT', 'de-AT'],
    ['', null],
    [42, null],
  ])('reads the locale %j as %j', async (answer, expected) => {
    const fake = installFakeBridge();
    fake.on('plugin:os|locale', () => answer);
    await expect(locale()).resolves.toBe(expected);
  });

  it('reads the platform without a call', () => {
    const fake = installFakeBridge('macos');
    expect(platform()).toBe('macos');
    expect(fake.calls).toEqual([]);
  });

  it('delivers drag-and-drop payloads until released', async () => {
    const fake = installFakeBridge();
    const seen: unknown[] = [];
    const unlisten = await onDragDropEvent((e) => seen.push(e));
    fake.emit('drag-drop', { type: 'drop', paths: ['/a.gpx'], position: { x: 1, y: 2 } });
    unlisten();
    fake.emit('drag-drop', { type: 'leave' });
    expect(seen).toEqual([{ type: 'drop', paths: ['/a.gpx'], position: { x: 1, y: 2 } }]);
  });
});

describe('updater and process', () => {
  it('checks, then installs with progress on a channel of its own, then restarts', async () => {
    const fake = installFakeBridge();
    fake.on('plugin:updater|check', () => ({ version: '1.2.0', current_version: '1.1.1', notes: 'n', pub_date: null, url: 'u' }));
    fake.on('plugin:updater|download_and_install', (args) => {
      fake.emit(args.onEvent as string, { event: 'Started', data: { contentLength: 10 } });
      fake.emit(args.onEvent as string, { event: 'Finished' });
      return null;
    });
    fake.on('plugin:process|restart', () => null);
    const { check } = await import('./updater');
    const update = await check();
    expect(update?.version).toBe('1.2.0');
    const events: string[] = [];
    await update!.downloadAndInstall((e) => events.push(e.event));
    expect(events).toEqual(['Started', 'Finished']);
    const channel = fake.callsOf('plugin:updater|download_and_install')[0]!.onEvent as string;
    fake.emit(channel, { event: 'Finished' });
    expect(events).toHaveLength(2);
    const { relaunch } = await import('./process');
    await relaunch();
    expect(fake.callsOf('plugin:process|restart')).toHaveLength(1);
  });

  it('answers null when no update is offered and rejects with the shell text on a failed install', async () => {
    const fake = installFakeBridge();
    fake.on('plugin:updater|check', () => null);
    const { check, Update } = await import('./updater');
    await expect(check()).resolves.toBeNull();
    fake.on('plugin:updater|download_and_install', () => {
      throw "the update's signature is not base64";
    });
    await expect(new Update({ version: '2.0.0' }).downloadAndInstall()).rejects.toBe("the update's signature is not base64");
  });

  // A static import would pull these modules into the start chunk.
  it('are only ever imported on demand', () => {
    const root = join(__dirname, '..', '..');
    const offenders: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) {
          const text = readFileSync(path, 'utf8');
          if (/^\s*(import|export)(?!\s+type\b)\b[^;]*?from\s*['"][^'"]*platform\/(updater|process)['"]/m.test(text)) offenders.push(relative(root, path));
        }
      }
    };
    walk(root);
    expect(offenders).toEqual([]);
  });
});
