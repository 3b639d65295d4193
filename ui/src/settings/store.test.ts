import { describe, expect, test } from "vitest";
import { DEFAULT_CONFIG, EVENTS, normalizeConfig, type AccountInfo, type Config } from "../bridge";
import { createSettingsStore, type SettingsBackend } from "./store";

/** A back end whose answers the test releases one by one. */
function fakeBackend() {
  const sent: Record<string, unknown>[] = [];
  const answers: { resolve: (c: Config) => void; reject: (e: unknown) => void }[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  let stored: Record<string, unknown> = {};
  const order: string[] = [];
  const backend: SettingsBackend = {
    setConfig(patch) {
      sent.push(patch);
      return new Promise<Config>((resolve, reject) => {
        answers.push({
          resolve: () => {
            stored = { ...stored, ...patch };
            resolve(normalizeConfig(stored));
          },
          reject,
        });
      });
    },
    emitEvent: async (event, payload) => {
      order.push(`emit ${event} ${JSON.stringify(payload)}`);
    },
    getConfig: async () => {
      order.push("get_config");
      return normalizeConfig({ language: "en" });
    },
    getAccount: async () => ({ signedIn: false, email: "", device: "d" }),
    invokeCommand: (async (command: string) => {
      order.push(command);
      return null;
    }) as SettingsBackend["invokeCommand"],
    onConfig: async (handler) => {
      order.push(`listen ${EVENTS.config}`);
      handlers.set(EVENTS.config, (p) => handler(normalizeConfig(p)));
      return () => {};
    },
    onAccount: async (handler) => {
      order.push(`listen ${EVENTS.account}`);
      handlers.set(EVENTS.account, (p) => handler(p as AccountInfo));
      return () => {};
    },
    listenEvent: (async (event: string, handler: (payload: unknown) => void) => {
      order.push(`listen ${event}`);
      handlers.set(event, handler);
      return () => {};
    }) as SettingsBackend["listenEvent"],
  };
  const tick = () => new Promise((r) => setTimeout(r, 0));
  return { backend, sent, answers, handlers, order, tick };
}

describe("settings patches", () => {
  test("leave one at a time in order; patches made meanwhile leave together, later values winning", async () => {
    const f = fakeBackend();
    const store = createSettingsStore(f.backend);
    store.getState().patch({ zoom: 1.5 });
    store.getState().patch({ flip: true });
    store.getState().patch({ zoom: 2, background: "green" });
    expect(f.sent).toEqual([{ zoom: 1.5 }]);
    f.answers[0].resolve(DEFAULT_CONFIG as Config);
    await f.tick();
    expect(f.sent).toEqual([{ zoom: 1.5 }, { flip: true, zoom: 2, background: "green" }]);
    f.answers[1].resolve(DEFAULT_CONFIG as Config);
    await store.patchesSettled();
    expect(f.sent).toHaveLength(2);
    expect(store.getState().config).toMatchObject({ zoom: 2, flip: true, background: "green" });
  });

  test("the page shows a patch at once; an older document arriving meanwhile does not undo it", async () => {
    const f = fakeBackend();
    const store = createSettingsStore(f.backend);
    store.getState().patch({ live: { ...DEFAULT_CONFIG.live, mcp: { enabled: true, port: 5000 } } });
    expect(store.getState().config.live.mcp).toEqual({ enabled: true, port: 5000 });
    // The document of an earlier change, from another writer.
    f.handlers.get(EVENTS.config)?.({ zoom: 1.2 });
    store.receiveConfig(normalizeConfig({ zoom: 1.2 }));
    expect(store.getState().config.live.mcp).toEqual({ enabled: true, port: 5000 });
    expect(store.getState().config.zoom).toBe(1.2);
    expect(store.getState().saved.live.mcp.enabled).toBe(false);
    f.answers[0].resolve(DEFAULT_CONFIG as Config);
    await store.patchesSettled();
    expect(store.getState().saved.live.mcp).toEqual({ enabled: true, port: 5000 });
  });

  test("a refused patch leaves the setting as the back end has it, and later patches still leave", async () => {
    const f = fakeBackend();
    const store = createSettingsStore(f.backend);
    store.getState().patch({ flip: true });
    store.getState().patch({ zoom: 0.5 });
    f.answers[0].reject("settings are too large");
    await f.tick();
    expect(store.getState().config).toMatchObject({ flip: false, zoom: 0.5 });
    expect(f.sent[1]).toEqual({ zoom: 0.5 });
    f.answers[1].reject("nope");
    await store.patchesSettled();
    expect(store.getState().config.flip).toBe(false);
    expect(store.getState().config.zoom).toBe(1);
  });
});

describe("bootSettings", () => {
  test("subscribes before asking, then turns ready with the three answers", async () => {
    const f = fakeBackend();
    const store = createSettingsStore(f.backend);
    const { bootSettings } = await import("./store");
    await bootSettings(store, f.backend);
    expect(f.order.slice(0, 4)).toEqual([
      `listen ${EVENTS.config}`,
      `listen ${EVENTS.state}`,
      `listen ${EVENTS.account}`,
      `listen ${EVENTS.update}`,
    ]);
    expect(f.order.slice(4).sort()).toEqual(["get_config", "get_state"].sort());
    expect(store.getState()).toMatchObject({ ready: true, account: { signedIn: false }, avatar: null });
    expect(store.getState().config.language).toBe("en");

    store.getState().go("store");
    f.handlers.get(EVENTS.update)?.({ version: "2.0.0", notes: null });
    expect(store.getState().page).toBe("start");
    f.handlers.get(EVENTS.state)?.({ character: { id: "vask.kuro", name: "Kuro" } });
    expect(store.getState().avatar?.character).toMatchObject({ name: "Kuro" });
  });

  test("stays not ready when a start-up request fails", async () => {
    const f = fakeBackend();
    f.backend.getAccount = async () => {
      throw "get_account failed";
    };
    const store = createSettingsStore(f.backend);
    const { bootSettings } = await import("./store");
    await expect(bootSettings(store, f.backend)).rejects.toBe("get_account failed");
    expect(store.getState().ready).toBe(false);
  });
});
