// The browser preview: pages opened in an ordinary browser, without the back end. Six commands
// are emulated on local storage and events travel between the open pages of one origin over a
// broadcast channel.

import { EVENTS } from "./events";
import { parseJsonBounded } from "../common/json";
import { isObject } from "./config";

export type PayloadHandler = (payload: unknown) => void;

export const PREVIEW_CHANNEL = "vask";
export const PREVIEW_CONFIG_KEY = "vask.config";
export const PREVIEW_STATE_KEY = "vask.state";
export const PREVIEW_DEVICE = "Browser preview";

/** Message shape on the broadcast channel. */
interface BusMessage {
  event: string;
  payload: unknown;
}

function report(error: unknown): void {
  // One failing handler must not keep the others from their event.
  if (typeof reportError === "function") reportError(error);
  else console.error(error);
}

/** Local listener table, optionally joined to the other pages through a broadcast channel. */
export class PreviewBus {
  private readonly listeners = new Map<string, Set<PayloadHandler>>();

  constructor(private readonly channel: BroadcastChannel | null) {
    if (channel) {
      channel.onmessage = (message: MessageEvent) => {
        const data: unknown = message.data;
        if (isObject(data) && typeof data.event === "string") this.deliver(data.event, data.payload);
      };
    }
  }

  listen(event: string, handler: PayloadHandler): () => void {
    let handlers = this.listeners.get(event);
    if (!handlers) {
      handlers = new Set();
      this.listeners.set(event, handlers);
    }
    handlers.add(handler);
    return () => {
      const current = this.listeners.get(event);
      if (!current) return;
      current.delete(handler);
      if (current.size === 0) this.listeners.delete(event);
    };
  }

  /** Calls this page's handlers at once, then hands the event to the other pages. */
  emit(event: string, payload: unknown): void {
    this.deliver(event, payload);
    if (this.channel) {
      const message: BusMessage = { event, payload };
      this.channel.postMessage(message);
    }
  }

  private deliver(event: string, payload: unknown): void {
    const handlers = this.listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (error) {
        report(error);
      }
    }
  }
}

export function openPreviewChannel(): BroadcastChannel | null {
  if (typeof BroadcastChannel !== "function") return null;
  const channel = new BroadcastChannel(PREVIEW_CHANNEL);
  // Under Node (unit tests) an open channel would keep the process alive.
  (channel as unknown as { unref?: () => void }).unref?.();
  return channel;
}

function previewStorage(): Storage {
  return globalThis.localStorage;
}

/** Stored text, or null when the key is absent or the storage cannot be read. */
function readStored(key: string): string | null {
  try {
    return previewStorage().getItem(key);
  } catch {
    return null;
  }
}

function parseOr<T>(text: string | null, fallback: T): unknown {
  if (text === null) return fallback;
  try {
    return parseJsonBounded(text);
  } catch {
    return fallback;
  }
}

/** The preview's settings document: always a plain object, whatever the storage holds. */
function readPreviewConfig(): Record<string, unknown> {
  const parsed = parseOr(readStored(PREVIEW_CONFIG_KEY), {});
  return isObject(parsed) && !Array.isArray(parsed) ? parsed : {};
}

export type PreviewCommand = (args: Record<string, unknown>) => unknown;

export function makePreviewCommands(
  emit: (event: string, payload: unknown) => Promise<void>,
): ReadonlyMap<string, PreviewCommand> {
  const emitLater = (event: string, payload: unknown) => {
    emit(event, payload).catch(report);
  };
  return new Map<string, PreviewCommand>([
    ["get_config", () => readPreviewConfig()],
    [
      "set_config",
      (args) => {
        const patch = args.patch;
        if (!isObject(patch) || Array.isArray(patch)) throw "settings patch must be an object";
        // Spread defines own keys, so a "__proto__" key in a patch stays an ordinary key.
        const next: Record<string, unknown> = { ...readPreviewConfig(), ...patch };
        previewStorage().setItem(PREVIEW_CONFIG_KEY, JSON.stringify(next));
        emitLater(EVENTS.config, next);
        return next;
      },
    ],
    [
      "report_state",
      (args) => {
        const state = args.state ?? null;
        previewStorage().setItem(PREVIEW_STATE_KEY, JSON.stringify(state));
        emitLater(EVENTS.state, state);
        return null;
      },
    ],
    ["get_state", () => parseOr(readStored(PREVIEW_STATE_KEY), null)],
    ["get_account", () => ({ signedIn: false, email: "", device: PREVIEW_DEVICE })],
    [
      "open_settings",
      () => {
        window.open("/settings.html", "vask-settings");
        return null;
      },
    ],
  ]);
}

export function needsDesktopError(command: string): Error {
  return new Error(`"${command}" needs the desktop app.`);
}
