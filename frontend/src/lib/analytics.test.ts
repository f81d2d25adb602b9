import { beforeEach, describe, expect, it } from 'vitest';
import { type FakeBridge, installFakeBridge } from '@/test/fakeBridge';
import { fakeAnalyticsLibrary, type FakeAnalyticsLibrary } from '@/test/fakeAnalyticsClient';
import { type FakeStoreFiles, installStorePlugin } from '@/test/fakeStorePlugin';
import {
  ANALYTICS_CONSENT_NAME,
  type Analytics,
  createAnalytics,
  SAVE_FAILED,
  validateAnalyticsEvent,
} from './analytics';

const KEY = 'phc_' + 'k'.repeat(43);
const HOST = 'http://127.0.0.1:9';

let bridge: FakeBridge;
let files: FakeStoreFiles;
let lib: FakeAnalyticsLibrary;
let launchClaimed: boolean;

/** A page load: a fresh module state over the same native process and the same files. */
function pageLoad(settings: { projectKey?: string; apiHost?: string } = {}): Analytics {
  return createAnalytics({ projectKey: KEY, apiHost: HOST, uiHost: '', loadClient: lib.load, ...settings });
}

function start(consent?: string) {
  bridge = installFakeBridge();
  files = installStorePlugin(bridge, consent === undefined ? {} : { 'settings.json': { analyticsConsent: consent } });
  lib = fakeAnalyticsLibrary();
  launchClaimed = false;
  bridge.on('claim_analytics_launch', () => {
    const first = !launchClaimed;
    launchClaimed = true;
    return first;
  });
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const sentNames = () => lib.sent.map((e) => e.event);
const opened = { app_version: '1.1.1', platform: 'linux' } as const;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('validateAnalyticsEvent', () => {
  it.each<[string, unknown, unknown, boolean]>([
    ['an event without properties', 'desktop_analytics_consent_granted', undefined, true],
    ['the same with an empty set', 'desktop_analytics_consent_granted', {}, true],
    ['app opened', 'desktop_app_opened', { app_version: '1.1.1', platform: 'other' }, true],
    ['another version', 'desktop_app_opened', { app_version: '1.1.2', platform: 'linux' }, false],
    ['import of mixed formats', 'desktop_import_started', { source: 'drop', format: 'mixed' }, true],
    ['export of mixed formats', 'desktop_export_started', { format: 'mixed' }, false],
    ['a file name besides valid properties', 'desktop_export_started', { format: 'gpx', file: 'ride.gpx' }, false],
    ['a missing property', 'desktop_import_failed', { source: 'dialog', format: 'unknown' }, false],
    ['a value that is not a text', 'desktop_operation_failed', { operation: 'trim', reason: 1 }, false],
    ['an operation off the list', 'desktop_operation_completed', { operation: 'rename' }, false],
    ['each listed operation', 'desktop_operation_completed', { operation: 'undo_split' }, true],
    ['a cancel for any other reason', 'desktop_export_cancelled', { format: 'fit', reason: 'dialog_failed' }, false],
    ['an unknown event', 'desktop_file_closed', {}, false],
    ['a name from the object prototype', 'toString', {}, false],
    ['a property from the object prototype', 'desktop_export_started', { format: 'constructor' }, false],
    ['null properties', 'desktop_analytics_consent_granted', null, false],
    ['a list as properties', 'desktop_analytics_consent_granted', [], false],
    ['a text as properties', 'desktop_analytics_consent_granted', 'x', false],
  ])('%s', (_name, event, props, ok) => {
    expect(validateAnalyticsEvent(event, props) !== null).toBe(ok);
  });

  it('copies exactly the schema properties, and lets others through only when lenient', () => {
    const props = { operation: 'crop', reason: 'invoke_failed', $lib: 'web' };
    expect(validateAnalyticsEvent('desktop_operation_failed', props)).toBeNull();
    expect(validateAnalyticsEvent('desktop_operation_failed', props, true)).toEqual({
      operation: 'crop',
      reason: 'invoke_failed',
    });
  });
});

describe('analytics before consent', () => {
  it('a fresh installation reads denied, loads nothing, claims nothing and sends nothing', async () => {
    start();
    const a = pageLoad();
    expect(await a.getConsent()).toBe('denied');
    await a.track('desktop_app_opened', opened);
    await a.track('desktop_export_started', { format: 'gpx' });
    expect(lib.loads).toBe(0);
    expect(bridge.callsOf('claim_analytics_launch')).toHaveLength(0);
    expect(lib.sent).toEqual([]);
  });

  it.each(['denied', 'Granted', true, 'yes'])('a stored %j counts as denied', async (stored) => {
    start();
    files.disk.set('settings.json', { analyticsConsent: stored });
    const a = pageLoad();
    expect(await a.getConsent()).toBe('denied');
    await a.track('desktop_export_started', { format: 'gpx' });
    expect(lib.loads).toBe(0);
  });

  it('an unreadable settings file counts as denied for the rest of the page load', async () => {
    start('granted');
    files.failing.add('get');
    const a = pageLoad();
    expect(await a.getConsent()).toBe('denied');
    files.failing.clear();
    expect(await a.getConsent()).toBe('denied');
  });

  it('reads the file once, also for calls made while it is read', async () => {
    start('granted');
    const a = pageLoad();
    const answers = await Promise.all([a.getConsent(), a.getConsent(), a.track('desktop_export_started', { format: 'fit' })]);
    await a.getConsent();
    expect(answers.slice(0, 2)).toEqual(['granted', 'granted']);
    expect(bridge.callsOf('plugin:store|get')).toHaveLength(1);
  });
});

describe('analytics with a blank key or endpoint', () => {
  it.each([
    ['key', { projectKey: '   ' }],
    ['endpoint', { apiHost: '' }],
  ])('blank %s: nothing is loaded or sent, whatever the consent', async (_what, settings) => {
    start('granted');
    const a = pageLoad(settings);
    await a.track('desktop_app_opened', opened);
    await a.setConsent('granted');
    await flush();
    await a.track('desktop_export_started', { format: 'gpx' });
    expect(lib.loads).toBe(0);
    expect(lib.sent).toEqual([]);
    expect(bridge.callsOf('claim_analytics_launch')).toHaveLength(0);
  });
});

describe('analytics with consent', () => {
  it('sends app-opened once per native process, not again after a reload', async () => {
    start('granted');
    await pageLoad().track('desktop_app_opened', opened);
    expect(sentNames()).toEqual(['desktop_app_opened']);
    await pageLoad().track('desktop_app_opened', opened);
    expect(sentNames()).toEqual(['desktop_app_opened']);
    expect(bridge.callsOf('claim_analytics_launch')).toHaveLength(2);
  });

  it('a start with analytics off keeps the launch claim; turning them on sends only consent-granted', async () => {
    start();
    const a = pageLoad();
    await a.track('desktop_app_opened', opened);
    await a.setConsent('granted');
    await flush();
    expect(sentNames()).toEqual(['desktop_analytics_consent_granted']);
    expect(launchClaimed).toBe(false);
    expect(files.disk.get('settings.json')).toEqual({ analyticsConsent: 'granted' });
  });

  it('sends only the schema properties and the fixed ones, never what the client adds', async () => {
    start('granted');
    const a = pageLoad();
    await a.track('desktop_import_failed', { source: 'drop', format: 'mixed', reason: 'command_failed' });
    expect(lib.sent).toEqual([
      {
        event: 'desktop_import_failed',
        properties: {
          source: 'drop',
          format: 'mixed',
          reason: 'command_failed',
          token: KEY,
          distinct_id: 'anon-1',
          $process_person_profile: false,
          surface: 'desktop',
          $geoip_disable: true,
        },
      },
    ]);
  });

  it('drops every event the client makes by itself, and events off the list that reach it', async () => {
    start('granted');
    const a = pageLoad();
    await a.track('desktop_export_started', { format: 'gpx' });
    const client = lib.clients[0];
    client.capture('$pageview', { $current_url: 'x' });
    client.capture('$autocapture', {});
    client.capture('desktop_export_started', { format: 'mixed' });
    client.capture('desktop_export_completed', { format: 'fit', path: '/home/me/ride.fit' });
    expect(lib.sent.map((e) => [e.event, e.properties.format, e.properties.path])).toEqual([
      ['desktop_export_started', 'gpx', undefined],
      ['desktop_export_completed', 'fit', undefined],
    ]);
    const filter = client.config.before_send as (e: unknown) => unknown;
    expect(filter(null)).toBeNull();
    expect(filter({ uuid: 'u', event: 'desktop_export_started' })).toBeNull();
    expect(filter({ uuid: 'u', event: 'desktop_analytics_consent_granted' })).toMatchObject({
      properties: { surface: 'desktop', $process_person_profile: false },
    });
  });

  it('gives the client the settings that keep it to the events it is handed', async () => {
    start('granted');
    await pageLoad().track('desktop_export_started', { format: 'gpx' });
    const c = lib.clients[0];
    expect(c.token).toBe(KEY);
    expect(c.optedIn).toBe(true);
    expect(c.config).toMatchObject({
      api_host: HOST,
      autocapture: false,
      capture_pageview: false,
      disable_session_recording: true,
      disable_external_dependency_loading: true,
      advanced_disable_flags: true,
      person_profiles: 'never',
      persistence: 'localStorage',
      persistence_name: 'kestrimondal_desktop_analytics',
      opt_out_capturing_by_default: true,
      opt_out_persistence_by_default: true,
      consent_persistence_name: ANALYTICS_CONSENT_NAME,
      request_batching: false,
    });
  });

  it('events that come together share one client', async () => {
    start('granted');
    const a = pageLoad();
    lib.hold();
    const pending = [
      a.track('desktop_export_started', { format: 'gpx' }),
      a.track('desktop_export_completed', { format: 'gpx' }),
    ];
    await flush();
    lib.release();
    await Promise.all(pending);
    expect(lib.loads).toBe(1);
    expect(lib.clients).toHaveLength(1);
    expect(sentNames()).toEqual(['desktop_export_started', 'desktop_export_completed']);
  });

  it('a library that fails to load drops the event, and the next event tries again', async () => {
    start('granted');
    const a = pageLoad();
    lib.failNextLoad();
    await a.track('desktop_export_started', { format: 'gpx' });
    await a.track('desktop_export_completed', { format: 'gpx' });
    expect(lib.loads).toBe(2);
    expect(sentNames()).toEqual(['desktop_export_completed']);
  });

  it('a track call never rejects, whatever it is given', async () => {
    start('granted');
    const a = pageLoad();
    bridge.on('claim_analytics_launch', () => {
      throw { EditError: 'no' };
    });
    const t = a.track as (e: unknown, p?: unknown) => Promise<void>;
    await expect(t('desktop_app_opened', opened)).resolves.toBeUndefined();
    await expect(t(42, null)).resolves.toBeUndefined();
    expect(lib.sent).toEqual([]);
  });
});

describe('analytics consent changes', () => {
  it('turning analytics off while an event waits for the client sends nothing', async () => {
    start('granted');
    const a = pageLoad();
    lib.hold();
    const pending = a.track('desktop_export_started', { format: 'gpx' });
    await flush();
    await a.setConsent('denied');
    lib.release();
    await pending;
    expect(lib.sent).toEqual([]);
    expect(lib.clients.every((c) => !c.optedIn)).toBe(true);
  });

  it('turning analytics off shuts the client down: queues emptied before unloading, every step run', async () => {
    start('granted');
    const a = pageLoad();
    await a.track('desktop_export_started', { format: 'gpx' });
    const c = lib.clients[0];
    c._requestQueue._queue.push({ url: '/e' });
    c._retryQueue._queue.push({ url: '/e' });
    c.opt_out_capturing = () => {
      throw new Error('a failing step');
    };
    await a.setConsent('denied');
    expect(c.queueLengthAtUnload).toEqual([0, 0]);
    c._requestQueue.enqueue({ url: '/e' });
    c._retryQueue.retriableRequest({ url: '/e' });
    expect(c._requestQueue._queue).toEqual([]);
    expect(c._retryQueue._queue).toEqual([]);
    expect(c.steps).toEqual([
      'request_queue.unload',
      'retry_queue.unload',
      'set_config {"disable_persistence":true}',
      'reset true',
      'session_manager.destroy',
      'page_view_manager.destroy',
      'persistence.clear',
      'session_persistence.clear',
      'consent.reset',
      'shutdown',
    ]);
    expect(c.__loaded).toBe(false);
    // An event already inside the old client is dropped by its filter.
    c.optedIn = true;
    c.shutDown = false;
    c.capture('desktop_export_completed', { format: 'gpx' });
    expect(sentNames()).toEqual(['desktop_export_started']);
  });

  it('purges the client storage on every change, in both directions, and leaves other keys', async () => {
    start('granted');
    const a = pageLoad();
    const ours = [
      'ph_kestrimondal_desktop_analytics',
      'ph_kestrimondal_desktop_analytics_window_id',
      'ph_kestrimondal_desktop_analytics_primary_window_exists',
      'ph_kestrimondal_desktop_analytics_feature_flags',
      ANALYTICS_CONSENT_NAME,
    ];
    const theirs = ['ph_kestrimondal_desktop_analyticsX', 'ph_other_project', 'i18nextLng'];
    for (const direction of ['denied', 'granted'] as const) {
      for (const k of [...ours, ...theirs]) {
        localStorage.setItem(k, 'v');
        sessionStorage.setItem(k, 'v');
      }
      await a.setConsent(direction);
      expect(Object.keys(localStorage).sort()).toEqual([...theirs].sort());
      expect(Object.keys(sessionStorage).sort()).toEqual([...theirs].sort());
    }
  });

  it('turning analytics on again starts a new client with a new anonymous identifier', async () => {
    start('granted');
    const a = pageLoad();
    await a.track('desktop_export_started', { format: 'gpx' });
    await a.setConsent('denied');
    await a.setConsent('granted');
    await flush();
    expect(lib.clients).toHaveLength(2);
    expect(lib.sent.map((e) => [e.event, e.properties.distinct_id])).toEqual([
      ['desktop_export_started', 'anon-1'],
      ['desktop_analytics_consent_granted', 'anon-2'],
    ]);
  });

  it('on, off and on in quick succession: the file and the cache end granted, one consent event', async () => {
    start();
    const a = pageLoad();
    await Promise.all([a.setConsent('granted'), a.setConsent('denied'), a.setConsent('granted')]);
    await flush();
    expect(files.sets.map((s) => s.value)).toEqual(['granted', 'denied', 'granted']);
    expect(files.disk.get('settings.json')).toEqual({ analyticsConsent: 'granted' });
    expect(await a.getConsent()).toBe('granted');
    expect(sentNames()).toEqual(['desktop_analytics_consent_granted']);
  });

  it('a consent read that a change overtakes is not kept', async () => {
    start('granted');
    let answer!: () => void;
    const gate = new Promise<void>((r) => (answer = r));
    bridge.on('plugin:store|get', async () => {
      await gate;
      return ['granted', true];
    });
    const a = pageLoad();
    const read = a.getConsent();
    const change = a.setConsent('denied');
    answer();
    expect(await read).toBe('denied');
    await change;
    expect(await a.getConsent()).toBe('denied');
  });

  it('a failed save leaves analytics off, tries to store denied, and fails with its own message', async () => {
    start();
    const a = pageLoad();
    files.failing.add('save');
    await expect(a.setConsent('granted')).rejects.toThrow(SAVE_FAILED);
    expect(files.sets.map((s) => s.value)).toEqual(['granted', 'denied']);
    expect(await a.getConsent()).toBe('denied');
    await a.track('desktop_export_started', { format: 'gpx' });
    expect(lib.loads).toBe(0);
    // The chain goes on after the failure: the retry of the dialog saves.
    files.failing.clear();
    await a.setConsent('denied');
    expect(files.disk.get('settings.json')).toEqual({ analyticsConsent: 'denied' });
  });

  it('a settings file that cannot be opened fails the change and writes nothing', async () => {
    start('granted');
    const a = pageLoad();
    files.failing.add('load');
    await expect(a.setConsent('denied')).rejects.toThrow(SAVE_FAILED);
    expect(files.sets).toEqual([]);
    expect(files.disk.get('settings.json')).toEqual({ analyticsConsent: 'granted' });
    expect(await a.getConsent()).toBe('denied');
  });

  it('refuses a value other than granted or denied and stores denied instead', async () => {
    start('granted');
    const a = pageLoad();
    await expect((a.setConsent as (v: unknown) => Promise<void>)('yes')).rejects.toThrow(SAVE_FAILED);
    expect(files.disk.get('settings.json')).toEqual({ analyticsConsent: 'denied' });
    expect(await a.getConsent()).toBe('denied');
  });
});
