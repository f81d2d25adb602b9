// The page's only way to the native side: the frozen global that the shell injects before any
// page script runs. A command's error or a refusal rejects with the raw value the shell sent; only
// a failure of the transport itself rejects with an Error.

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => void;

/** How a reply handed over in parts reads: its outcome, and whether its parts join into the value. */
export interface ReplyOutcome {
  /** True for the command's value, false for its error. */
  ok: boolean;
  /** The value is every part's elements in order (each part an array text); else it is the last part. */
  joined: boolean;
}

export interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /**
   * Hands the reply's UTF-8 JSON parts to `onPart` as they arrive, each a copy of its own, and
   * resolves with how they read once the last was handed over; rejects with an Error alone (a
   * failed transport, a reply without parts, a throwing `onPart`). Absent from a bridge without it.
   */
  invokeParts?(cmd: string, args: Record<string, unknown>, onPart: (bytes: Uint8Array) => void): Promise<ReplyOutcome>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<Unlisten>;
  readonly platform: string;
}

declare global {
  interface Window {
    __KESTRIMONDAL__?: NativeBridge;
  }
}

function bridge(): NativeBridge {
  const b = window.__KESTRIMONDAL__;
  if (!b) throw new Error('IPC bridge unavailable');
  return b;
}

export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  let b: NativeBridge;
  try {
    b = bridge();
  } catch (e) {
    return Promise.reject(e);
  }
  return (args === undefined ? b.invoke(cmd) : b.invoke(cmd, args)) as Promise<T>;
}

/** Whether the bridge can hand a reply over in parts (invokeParts). */
export function bridgeHandsParts(): boolean {
  return typeof window.__KESTRIMONDAL__?.invokeParts === 'function';
}

export function invokeParts(cmd: string, args: Record<string, unknown>, onPart: (bytes: Uint8Array) => void): Promise<ReplyOutcome> {
  const b = window.__KESTRIMONDAL__;
  if (!b?.invokeParts) return Promise.reject(new Error('IPC bridge unavailable'));
  return b.invokeParts(cmd, args, onPart);
}

export function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten> {
  let b: NativeBridge;
  try {
    b = bridge();
  } catch (e) {
    return Promise.reject(e);
  }
  return b.listen(event, handler as (event: BridgeEvent) => void);
}

/** The platform name the shell reports without a call to the native side, or "" without a bridge. */
export function bridgePlatform(): string {
  return window.__KESTRIMONDAL__?.platform ?? '';
}
