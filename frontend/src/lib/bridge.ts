// The page's only way to the native side: the frozen global that the shell injects before any
// page script runs. A command's error or a refusal rejects with the raw value the shell sent; only
// a failure of the transport itself rejects with an Error.

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => void;

export interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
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
