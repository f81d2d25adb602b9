// A stand-in for the analytics client library: it runs the page's before-send filter the way the
// library does and keeps what would have gone out, so tests see exactly what leaves the machine.
import type { CaptureResult, PostHogConfig } from 'posthog-js';
import type { AnalyticsClient, AnalyticsClientLoader } from '@/lib/analytics';

export interface SentEvent {
  event: string;
  properties: Record<string, unknown>;
}

export class FakeAnalyticsClient implements AnalyticsClient {
  __loaded = false;
  __request_queue: unknown[] = [];
  token = '';
  config: Partial<PostHogConfig> = {};
  optedIn = false;
  shutDown = false;
  steps: string[] = [];
  queueLengthAtUnload: number[] = [];
  _requestQueue = {
    _queue: [] as unknown[],
    enqueue: (req: unknown) => void this._requestQueue._queue.push(req),
    unload: () => {
      this.steps.push('request_queue.unload');
      this.queueLengthAtUnload.push(this._requestQueue._queue.length);
    },
  };
  _retryQueue = {
    _queue: [] as unknown[],
    retriableRequest: (req: unknown) => void this._retryQueue._queue.push(req),
    unload: () => {
      this.steps.push('retry_queue.unload');
      this.queueLengthAtUnload.push(this._retryQueue._queue.length);
    },
  };
  persistence = { clear: () => void this.steps.push('persistence.clear') };
  sessionPersistence = { clear: () => void this.steps.push('session_persistence.clear') };
  sessionManager = { destroy: () => void this.steps.push('session_manager.destroy') };
  pageViewManager = { destroy: () => void this.steps.push('page_view_manager.destroy') };
  consent = { reset: () => void this.steps.push('consent.reset') };

  constructor(
    private readonly sent: SentEvent[],
    readonly distinctId: string,
  ) {}

  init(token: string, config: Partial<PostHogConfig>) {
    this.token = token;
    this.config = config;
    this.__loaded = true;
    return this;
  }

  /** The client's own path for every event: extra properties, then the filter, then the queue. */
  capture(event: string, properties: Record<string, unknown>) {
    if (!this.optedIn || this.shutDown) return undefined;
    const built: CaptureResult = {
      uuid: `uuid-${this.sent.length}`,
      event,
      properties: {
        ...properties,
        token: this.token,
        distinct_id: this.distinctId,
        $lib: 'web',
        $current_url: 'kestrimondal://localhost/index.html',
        $browser: 'WebKit',
        $screen_width: 1200,
        $session_id: 'session',
      },
    };
    const filtered = this.config.before_send
      ? (this.config.before_send as (e: CaptureResult | null) => CaptureResult | null)(built)
      : built;
    if (filtered) this.sent.push({ event: filtered.event, properties: filtered.properties });
    return filtered ?? undefined;
  }

  opt_in_capturing(options: { captureEventName: false }) {
    this.optedIn = true;
    if (options.captureEventName !== false) this.capture('$opt_in', {});
  }

  opt_out_capturing() {
    this.steps.push('opt_out_capturing');
    this.optedIn = false;
  }

  set_config(config: Partial<PostHogConfig>) {
    this.steps.push(`set_config ${JSON.stringify(config)}`);
  }

  reset(resetDeviceId?: boolean) {
    this.steps.push(`reset ${resetDeviceId}`);
  }

  shutdown() {
    this.steps.push('shutdown');
    this.shutDown = true;
    return Promise.reject(new Error('shutdown fails, and that must not matter'));
  }
}

export interface FakeAnalyticsLibrary {
  load: AnalyticsClientLoader;
  /** How often the library was loaded. */
  loads: number;
  clients: FakeAnalyticsClient[];
  /** What left the machine, in order, with the properties as sent. */
  sent: SentEvent[];
  /** Holds the next loads until `release` is called. */
  hold(): void;
  release(): void;
  failNextLoad(): void;
}

export function fakeAnalyticsLibrary(): FakeAnalyticsLibrary {
  let held: { promise: Promise<void>; resolve: () => void } | null = null;
  let failNext = false;
  const lib: FakeAnalyticsLibrary = {
    loads: 0,
    clients: [],
    sent: [],
    async load() {
      lib.loads += 1;
      if (held) await held.promise;
      if (failNext) {
        failNext = false;
        throw new Error('chunk failed to load');
      }
      return () => {
        const c = new FakeAnalyticsClient(lib.sent, `anon-${lib.clients.length + 1}`);
        lib.clients.push(c);
        return c;
      };
    },
    hold() {
      let resolve!: () => void;
      const promise = new Promise<void>((r) => (resolve = r));
      held = { promise, resolve };
    },
    release() {
      held?.resolve();
      held = null;
    },
    failNextLoad() {
      failNext = true;
    },
  };
  return lib;
}
