import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '@/test/fakeBridge';
import { installStorePlugin } from '@/test/fakeStorePlugin';
import { loadStore } from './store';

describe('loadStore', () => {
  it('reads, writes and saves through the plug-in with the resource id it was given', async () => {
    const bridge = installFakeBridge();
    const files = installStorePlugin(bridge, { 'settings.json': { language: 'de', nothing: null } });
    const store = await loadStore('settings.json');
    expect(await store.get('language')).toBe('de');
    expect(await store.get('nothing')).toBeNull();
    expect(await store.get('absent')).toBeUndefined();
    await store.set('language', 'fr');
    expect(files.disk.get('settings.json')!.language).toBe('de');
    await store.save();
    expect(files.disk.get('settings.json')!.language).toBe('fr');
    expect(bridge.callsOf('plugin:store|load')).toEqual([{ path: 'settings.json' }]);
    expect(bridge.callsOf('plugin:store|set')).toEqual([{ rid: 1, key: 'language', value: 'fr' }]);
    expect(bridge.callsOf('plugin:store|save')).toEqual([{ rid: 1 }]);
  });

  it('passes a refusal of the shell on unchanged', async () => {
    const bridge = installFakeBridge();
    const files = installStorePlugin(bridge);
    files.failing.add('load');
    await expect(loadStore('settings.json')).rejects.toBe('store load failed');
  });
});
