// The module against the real client library, with the page's network calls caught in the test:
// the options must keep the library to the events it is handed, and the shutdown must leave
// nothing behind. Nothing leaves the machine (the endpoint is a loopback address as well).
import { gunzipSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '@/test/fakeBridge';
import { installStorePlugin } from '@/test/fakeStorePlugin';
import { createAnalytics } from './analytics';

const HOST = 'http://127.0.0.1:9';
let requests: { url: string; body: unknown }[];

interface SentBatch {
  batch?: { event: string; properties: Record<string, unknown> }[];
}

function sentEvents() {
  // The library may gzip a body when the web view can compress.
  const text = (body: unknown) =>
    typeof body === 'string' ? body : gunzipSync(new Uint8Array(body as ArrayBuffer)).toString('utf8');
  return requests.flatMap((r) => (JSON.parse(text(r.body)) as SentBatch).batch ?? []);
}

beforeEach(() => {
  requests = [];
  localStorage.clear();
  sessionStorage.clear();
  const record = async (url: string | URL | Request, init?: RequestInit) => {
    requests.push({ url: String(url), body: init?.body });
    return new Response('{"status":1}', { status: 200 });
  };
  vi.stubGlobal('fetch', vi.fn(record));
  vi.stubGlobal(
    'XMLHttpRequest',
    class {
      open() {}
      setRequestHeader() {}
      send(body: unknown) {
        requests.push({ url: 'xhr', body });
      }
    },
  );
});
afterEach(() => vi.unstubAllGlobals());

describe('analytics with the real client library', () => {
  it('sends each handed event alone with only its allowed properties, and leaves nothing when turned off', async () => {
    const bridge = installFakeBridge();
    installStorePlugin(bridge, { 'settings.json': { analyticsConsent: 'granted' } });
    bridge.on('claim_analytics_launch', () => true);
    const a = createAnalytics({ projectKey: ' phc_test_key ', apiHost: HOST, uiHost: '' });

    await a.track('desktop_app_opened', { app_version: '1.1.1', platform: 'linux' });
    await a.track('desktop_operation_completed', { operation: 'trim' });
    await vi.waitFor(() => expect(requests).toHaveLength(2));

    expect(requests.every((r) => r.url.startsWith(`${HOST}/e/`))).toBe(true);
    // Each request's body may be compressed on its own before it goes, so they can leave in
    // either order: the events are told apart by name.
    const sent = sentEvents();
    expect(sent.map((e) => e.event).sort()).toEqual(['desktop_app_opened', 'desktop_operation_completed']);
    const first = sent.find((e) => e.event === 'desktop_app_opened')!;
    const second = sent.find((e) => e.event === 'desktop_operation_completed')!;
    expect(first.properties).toEqual({
      app_version: '1.1.1',
      platform: 'linux',
      token: 'phc_test_key',
      distinct_id: expect.any(String),
      $process_person_profile: false,
      surface: 'desktop',
      $geoip_disable: true,
    });
    expect(second).toMatchObject({ event: 'desktop_operation_completed', properties: { operation: 'trim' } });
    expect(localStorage.getItem('ph_kestrimondal_desktop_analytics')).not.toBeNull();
    const firstId = first.properties.distinct_id;

    await a.setConsent('denied');
    expect(Object.keys(localStorage)).toEqual([]);
    expect(Object.keys(sessionStorage)).toEqual([]);
    await a.track('desktop_operation_completed', { operation: 'crop' });
    await new Promise((r) => setTimeout(r, 50));
    expect(requests).toHaveLength(2);
    expect(Object.keys(localStorage)).toEqual([]);

    await a.setConsent('granted');
    await vi.waitFor(() => expect(requests).toHaveLength(3));
    const third = sentEvents()[2];
    expect(third.event).toBe('desktop_analytics_consent_granted');
    expect(third.properties.distinct_id).not.toBe(firstId);
  });
});
