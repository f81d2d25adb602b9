// Product analytics. Off until the user turns it on; while off, the client library is not even
// loaded. Every event and every property value is checked against a fixed allow-list, once when a
// view reports it and again just before the client sends it, so no event can carry file names,
// paths, track data or free text.
//
// Every step that waits (reading the consent, claiming the launch, loading the library, starting
// the client) is followed by a check of the consent generation: a change of consent in between
// makes the older step end without effect.
import type { CaptureResult, PostHogConfig } from 'posthog-js';
import { appInfo, commands } from '@/lib/nativeCommands';
import { loadStore, type Store } from '@/lib/platform/store';
import { TRACK_FORMATS } from '@/lib/trackFormat';

export const ANALYTICS_PERSISTENCE_NAME = 'kestrimondal_desktop_analytics';
export const ANALYTICS_CONSENT_NAME = 'kestrimondal_desktop_sdk_consent';
const SETTINGS_FILE = 'settings.json';
const CONSENT_KEY = 'analyticsConsent';
export const SAVE_FAILED = 'analytics_preference_save_failed';

const IMPORT_SOURCE = ['dialog', 'drop'] as const;
const IMPORT_FORMAT = [...TRACK_FORMATS, 'unknown', 'mixed'] as const;
const EXPORT_FORMAT = [...TRACK_FORMATS, 'unknown'] as const;
const CALL_FAILURE = ['command_failed', 'invoke_failed'] as const;
const DIALOG_OR_CALL_FAILURE = ['dialog_failed', 'command_failed', 'invoke_failed'] as const;
const USER_CANCELLED = ['user_cancelled'] as const;

export const ANALYTICS_OPERATIONS = [
  'merge',
  'trim',
  'crop',
  'split',
  'remove_points',
  'remove_spikes',
  'detect_spikes',
  'update_metadata',
  'shift_timestamps',
  'undo',
  'redo',
  'undo_merge',
  'undo_split',
] as const;

/** Every event that may be sent, each with the properties it must carry and their allowed texts. */
export const analyticsEventSchema = {
  desktop_analytics_consent_granted: {},
  desktop_app_opened: { app_version: [appInfo.version], platform: ['macos', 'windows', 'linux', 'other'] },
  desktop_import_started: { source: IMPORT_SOURCE, format: IMPORT_FORMAT },
  desktop_import_completed: { source: IMPORT_SOURCE, format: IMPORT_FORMAT },
  desktop_import_failed: { source: IMPORT_SOURCE, format: IMPORT_FORMAT, reason: DIALOG_OR_CALL_FAILURE },
  desktop_import_cancelled: { source: IMPORT_SOURCE, format: IMPORT_FORMAT, reason: USER_CANCELLED },
  desktop_operation_completed: { operation: ANALYTICS_OPERATIONS },
  desktop_operation_failed: { operation: ANALYTICS_OPERATIONS, reason: CALL_FAILURE },
  desktop_export_started: { format: EXPORT_FORMAT },
  desktop_export_completed: { format: EXPORT_FORMAT },
  desktop_export_failed: { format: EXPORT_FORMAT, reason: DIALOG_OR_CALL_FAILURE },
  desktop_export_cancelled: { format: EXPORT_FORMAT, reason: USER_CANCELLED },
} as const satisfies Record<string, Record<string, readonly string[]>>;

type Schema = typeof analyticsEventSchema;
export type AnalyticsEventName = keyof Schema;
export type AnalyticsEventProperties<E extends AnalyticsEventName> = {
  -readonly [P in keyof Schema[E]]: Schema[E][P] extends readonly (infer V)[] ? V : never;
};
export type AnalyticsConsent = 'granted' | 'denied';

type Validated = Record<string, string>;

/**
 * The event's schema properties, copied, or null when the event is not allowed. Lenient lets
 * other properties through unchecked (they are still not copied).
 */
export function validateAnalyticsEvent(name: unknown, properties: unknown, lenient = false): Validated | null {
  if (typeof name !== 'string' || !Object.hasOwn(analyticsEventSchema, name)) return null;
  const entry: Record<string, readonly string[]> = analyticsEventSchema[name as AnalyticsEventName];
  const props = properties === undefined ? {} : properties;
  if (props === null || typeof props !== 'object' || Array.isArray(props)) return null;
  const given = props as Record<string, unknown>;
  if (!lenient && Object.keys(given).some((key) => !Object.hasOwn(entry, key))) return null;
  const out: Validated = {};
  for (const [key, allowed] of Object.entries(entry)) {
    const value = Object.hasOwn(given, key) ? given[key] : undefined;
    if (typeof value !== 'string' || !allowed.includes(value)) return null;
    out[key] = value;
  }
  return out;
}

/** The part of the analytics client that this module uses, internals of its shutdown included. */
export interface AnalyticsClient {
  init(token: string, config: Partial<PostHogConfig>): unknown;
  capture(event: string, properties: Record<string, unknown>): unknown;
  opt_in_capturing(options: { captureEventName: false }): void;
  opt_out_capturing(): void;
  set_config(config: Partial<PostHogConfig>): void;
  reset(resetDeviceId?: boolean): void;
  shutdown(): Promise<void> | void;
  __loaded: boolean;
  __request_queue?: unknown[];
  _requestQueue?: { _queue?: unknown[]; enqueue?: (...args: unknown[]) => void; unload?: () => void };
  _retryQueue?: { _queue?: unknown[]; retriableRequest?: (...args: unknown[]) => void; unload?: () => void };
  sessionManager?: { destroy?: () => void };
  pageViewManager?: { destroy?: () => void };
  persistence?: { clear?: () => void };
  sessionPersistence?: { clear?: () => void };
  consent?: { reset?: () => void };
}

/** Loads the client library (a module of its own) and gives a maker of fresh clients. */
export type AnalyticsClientLoader = () => Promise<() => AnalyticsClient>;

export interface AnalyticsSettings {
  projectKey: string;
  apiHost: string;
  uiHost: string;
  loadClient?: AnalyticsClientLoader;
}

export interface Analytics {
  getConsent(): Promise<AnalyticsConsent>;
  /** Rejects with SAVE_FAILED when the value is not saved; analytics are off then. */
  setConsent(value: AnalyticsConsent): Promise<void>;
  /** Never rejects; callers need not wait for it. */
  track<E extends AnalyticsEventName>(event: E, properties?: AnalyticsEventProperties<E>): Promise<void>;
}

const loadPosthog: AnalyticsClientLoader = async () => {
  // The build without remote script loading: nothing but the events leaves the page.
  const { PostHog } = await import('posthog-js/no-external');
  return () => new PostHog() as unknown as AnalyticsClient;
};

// Each step on its own, so a failing one does not keep the rest from running.
function attempt(step: () => unknown): void {
  try {
    const result = step();
    if (result instanceof Promise) result.catch(() => {});
  } catch {
    // nothing to do: the next step still runs
  }
}

const ignore = () => {};

function shutdownAnalyticsClient(client: AnalyticsClient): void {
  attempt(() => client.opt_out_capturing());
  // Emptied before unloading: unloading sends whatever is still queued.
  attempt(() => {
    const q = client._requestQueue;
    if (!q) return;
    q._queue = [];
    q.enqueue = ignore;
    q.unload?.();
  });
  attempt(() => {
    const q = client._retryQueue;
    if (!q) return;
    q._queue = [];
    q.retriableRequest = ignore;
    q.unload?.();
  });
  attempt(() => {
    client.__request_queue = [];
  });
  attempt(() => client.set_config({ disable_persistence: true }));
  attempt(() => client.reset(true));
  attempt(() => client.sessionManager?.destroy?.());
  attempt(() => client.pageViewManager?.destroy?.());
  attempt(() => window.sessionStorage.removeItem(`ph_${ANALYTICS_PERSISTENCE_NAME}_window_id`));
  attempt(() => window.sessionStorage.removeItem(`ph_${ANALYTICS_PERSISTENCE_NAME}_primary_window_exists`));
  attempt(() => client.persistence?.clear?.());
  attempt(() => client.sessionPersistence?.clear?.());
  attempt(() => client.consent?.reset?.());
  attempt(() => client.shutdown());
  attempt(() => {
    client.__loaded = false;
  });
}

function purgeAnalyticsStorage(): void {
  const own = (key: string) =>
    key === ANALYTICS_CONSENT_NAME ||
    key === `ph_${ANALYTICS_PERSISTENCE_NAME}` ||
    key.startsWith(`ph_${ANALYTICS_PERSISTENCE_NAME}_`);
  for (const which of ['localStorage', 'sessionStorage'] as const) {
    try {
      const storage = window[which];
      const keys: string[] = [];
      for (let i = 0; i < storage.length; i++) {
        const key = storage.key(i);
        if (key !== null && own(key)) keys.push(key);
      }
      for (const key of keys) storage.removeItem(key);
    } catch {
      // a storage that cannot be reached holds nothing of ours to remove
    }
  }
}

async function readConsent(): Promise<AnalyticsConsent> {
  try {
    const store = await loadStore(SETTINGS_FILE);
    return (await store.get(CONSENT_KEY)) === 'granted' ? 'granted' : 'denied';
  } catch {
    return 'denied';
  }
}

/** Saves the choice and gives it back; a choice not saved leaves 'denied' saved where it can. */
async function saveConsent(value: unknown): Promise<AnalyticsConsent> {
  let store: Store | null = null;
  try {
    if (value !== 'granted' && value !== 'denied') throw new Error(SAVE_FAILED);
    store = await loadStore(SETTINGS_FILE);
    await store.set(CONSENT_KEY, value);
    await store.save();
    return value;
  } catch {
    try {
      store ??= await loadStore(SETTINGS_FILE);
      await store.set(CONSENT_KEY, 'denied');
      await store.save();
    } catch {
      // the error below says all the caller can act on
    }
    throw new Error(SAVE_FAILED);
  }
}

type SendFilter = (event: CaptureResult | null) => CaptureResult | null;

// Runs inside the client on every event it is about to send, its own ones included.
function sendFilter(active: () => boolean): SendFilter {
  return (event) => {
    if (!event || !active()) return null;
    const props = validateAnalyticsEvent(event.event, event.properties, true);
    if (props === null) return null;
    const from: Record<string, unknown> = event.properties ?? {};
    return {
      ...event,
      properties: {
        ...props,
        ...(from.token !== undefined ? { token: from.token } : {}),
        ...(from.distinct_id !== undefined ? { distinct_id: from.distinct_id } : {}),
        $process_person_profile: false,
        surface: 'desktop',
        $geoip_disable: true,
      },
    };
  };
}

function clientOptions(apiHost: string, uiHost: string, beforeSend: SendFilter): Partial<PostHogConfig> {
  return {
    api_host: apiHost,
    ...(uiHost !== '' ? { ui_host: uiHost } : {}),
    autocapture: false,
    capture_pageview: false,
    capture_pageleave: false,
    capture_exceptions: false,
    capture_dead_clicks: false,
    rageclick: false,
    capture_heatmaps: false,
    capture_performance: false,
    disable_session_recording: true,
    disable_surveys: true,
    disable_conversations: true,
    disable_product_tours: true,
    disable_web_experiments: true,
    disable_external_dependency_loading: true,
    disableDeviceModel: true,
    advanced_disable_flags: true,
    person_profiles: 'never',
    persistence: 'localStorage',
    persistence_name: ANALYTICS_PERSISTENCE_NAME,
    cross_subdomain_cookie: false,
    save_referrer: false,
    save_campaign_params: false,
    disable_capture_url_hashes: true,
    opt_out_capturing_by_default: true,
    opt_out_persistence_by_default: true,
    consent_persistence_name: ANALYTICS_CONSENT_NAME,
    request_batching: false,
    on_request_error: ignore,
    before_send: beforeSend,
  };
}

/** The one client of a consent generation, started on first use and shut down with the consent. */
interface ClientSlot {
  /** The running client, or null when the generation is over or the client could not start. */
  get(g: number): Promise<AnalyticsClient | null>;
  /** Shuts the client down, one still starting included, and removes what it stored. */
  close(): void;
}

function clientSlot(
  loadClient: AnalyticsClientLoader,
  projectKey: string,
  options: (g: number) => Partial<PostHogConfig>,
  isActive: (g: number) => boolean,
): ClientSlot {
  let client: AnalyticsClient | null = null;
  let pendingClient: Promise<AnalyticsClient | null> | null = null;

  async function start(g: number): Promise<AnalyticsClient | null> {
    let created: AnalyticsClient | null = null;
    try {
      const make = await loadClient();
      if (!isActive(g)) return null;
      created = make();
      created.init(projectKey, options(g));
      if (!isActive(g)) {
        shutdownAnalyticsClient(created);
        return null;
      }
      created.opt_in_capturing({ captureEventName: false });
      client = created;
      return created;
    } catch {
      if (created) shutdownAnalyticsClient(created);
      return null;
    }
  }

  return {
    get(g) {
      if (!isActive(g)) return Promise.resolve(null);
      if (client) return Promise.resolve(client);
      if (pendingClient) return pendingClient;
      const creation = start(g);
      pendingClient = creation;
      void creation.then(() => {
        if (pendingClient === creation) pendingClient = null;
      });
      return creation;
    },
    close() {
      const current = client;
      client = null;
      pendingClient = null;
      if (current) shutdownAnalyticsClient(current);
      purgeAnalyticsStorage();
    },
  };
}

export function createAnalytics(settings: AnalyticsSettings): Analytics {
  const projectKey = settings.projectKey.trim();
  const apiHost = settings.apiHost.trim();
  const uiHost = settings.uiHost.trim();
  // Without an endpoint the library would fall back to its own default region, so a build that
  // names no endpoint sends nothing either.
  const configured = projectKey !== '' && apiHost !== '';

  let cachedConsent: AnalyticsConsent | undefined;
  let generation = 0;
  let saveChain: Promise<void> = Promise.resolve();
  let pendingRead: { generation: number; read: Promise<AnalyticsConsent> } | null = null;

  const isActive = (g: number) => configured && cachedConsent === 'granted' && generation === g;
  const clients = clientSlot(
    settings.loadClient ?? loadPosthog,
    projectKey,
    (g) => clientOptions(apiHost, uiHost, sendFilter(() => isActive(g))),
    isActive,
  );

  async function getConsent(): Promise<AnalyticsConsent> {
    if (cachedConsent !== undefined) return cachedConsent;
    const g = generation;
    // Calls made while the file is being read share that one read.
    if (pendingRead === null || pendingRead.generation !== g) pendingRead = { generation: g, read: readConsent() };
    const result = await pendingRead.read;
    if (generation === g && cachedConsent === undefined) cachedConsent = result;
    return cachedConsent ?? 'denied';
  }

  async function track(event: string, properties?: unknown): Promise<void> {
    try {
      const props = validateAnalyticsEvent(event, properties);
      if (props === null) return;
      const g = generation;
      if ((await getConsent()) !== 'granted' || !isActive(g)) return;
      if (event === 'desktop_app_opened') {
        if ((await commands.claimAnalyticsLaunch()) !== true || !isActive(g)) return;
      }
      const c = await clients.get(g);
      if (c && isActive(g)) c.capture(event, { ...props, surface: 'desktop', $geoip_disable: true });
    } catch {
      // analytics never disturb the caller
    }
  }

  async function writeConsent(value: unknown, g: number): Promise<void> {
    const saved = await saveConsent(value);
    if (generation !== g) return;
    cachedConsent = saved;
    if (saved === 'granted') void track('desktop_analytics_consent_granted');
  }

  function setConsent(value: AnalyticsConsent): Promise<void> {
    generation += 1;
    const g = generation;
    cachedConsent = 'denied';
    clients.close();
    const save = saveChain.then(() => writeConsent(value, g));
    saveChain = save.catch(ignore);
    return save;
  }

  return { getConsent, setConsent, track: track as Analytics['track'] };
}

export const analytics: Analytics = createAnalytics({
  projectKey: import.meta.env.VITE_POSTHOG_KEY ?? '',
  apiHost: import.meta.env.VITE_POSTHOG_HOST ?? '',
  uiHost: import.meta.env.VITE_POSTHOG_UI_HOST ?? '',
});
