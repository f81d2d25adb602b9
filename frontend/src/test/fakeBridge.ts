// A fake of the shell's bridge global for unit tests: the page is tested at its boundary, never
// by replacing modules inside it.
import type { BridgeEvent, NativeBridge } from '@/lib/bridge';

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeBridge {
  /** Every call in order, with the arguments object as the page sent it (undefined when none). */
  calls: { cmd: string; args: Record<string, unknown> | undefined }[];
  /** Answers a command: the handler's value resolves; a thrown value rejects with that raw value. */
  on(cmd: string, handler: Handler): void;
  /** Delivers an event to every listener of that name. */
  emit(event: string, payload: unknown): void;
  callsOf(cmd: string): (Record<string, unknown> | undefined)[];
}

export function installFakeBridge(platform = 'linux'): FakeBridge {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<number, { event: string; handler: (e: BridgeEvent) => void }>();
  let nextId = 1;
  const calls: FakeBridge['calls'] = [];
  const api: NativeBridge = {
    platform,
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const h = handlers.get(cmd);
      if (!h) return Promise.reject(`command ${cmd} not found`);
      try {
        return Promise.resolve(h(args ?? {}));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    // Every reply in one part, as the shell sends a short one.
    invokeParts(cmd, args, onPart) {
      const part = (value: unknown) => onPart(new TextEncoder().encode(JSON.stringify(value ?? null)));
      return api.invoke(cmd, args).then(
        (value) => {
          part(value);
          return { ok: true, joined: false };
        },
        (error: unknown) => {
          if (error instanceof Error) throw error;
          part(error);
          return { ok: false, joined: false };
        },
      );
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return Promise.resolve(() => {
        listeners.delete(id);
      });
    },
  };
  Object.defineProperty(window, '__KESTRIMONDAL__', { value: api, configurable: true, writable: true });
  return {
    calls,
    on: (cmd, handler) => handlers.set(cmd, handler),
    emit(event, payload) {
      for (const [id, l] of listeners) if (l.event === event) l.handler({ event, id, payload });
    },
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
}

export function removeFakeBridge(): void {
  delete (window as { __KESTRIMONDAL__?: NativeBridge }).__KESTRIMONDAL__;
}
