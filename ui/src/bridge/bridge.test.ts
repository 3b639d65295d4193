import { afterEach, describe, expect, test, vi } from "vitest";
import type { IpcEventRecord, VelloraIpc } from "./ipc";

type Bridge = typeof import("./index");

const PK = [0x50, 0x4b, 3, 4];
const GLTF = [0x67, 0x6c, 0x54, 0x46, 2, 0];

interface FakeAssets {
  [path: string]: { status: number; body: unknown } | Error;
}

/** A fetch over a small table of assets; counts the requests per path. */
function fakeFetch(assets: FakeAssets) {
  const calls: string[] = [];
  const fn = vi.fn(async (path: string) => {
    calls.push(path);
    const entry = assets[path] ?? { status: 404, body: "not found" };
    if (entry instanceof Error) throw entry;
    const { status, body } = entry;
    return {
      ok: status >= 200 && status < 300,
      status,
      json: async () => (typeof body === "string" ? JSON.parse(body) : body),
      arrayBuffer: async () =>
        body instanceof Uint8Array ? body.slice().buffer : new TextEncoder().encode(String(body)).buffer,
    };
  });
  vi.stubGlobal("fetch", fn);
  return calls;
}

function fakeIpc(handle: (cmd: string, args: unknown, options?: unknown) => unknown) {
  const listeners = new Map<string, Set<(record: IpcEventRecord) => void>>();
  const ipc: VelloraIpc & { dispatch(event: string, payload: unknown): void } = {
    invoke: vi.fn(async (cmd, args, options) => handle(cmd, args, options)),
    listen: vi.fn(async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    }),
    emit: vi.fn(async () => {}),
    startDragging: vi.fn(async () => {}),
    dispatch(event, payload) {
      for (const h of listeners.get(event) ?? []) h({ event, payload });
    },
  };
  return ipc;
}

async function loadDesktop(ipc: VelloraIpc): Promise<Bridge> {
  vi.resetModules();
  vi.stubGlobal("window", { __VELLORA_IPC__: ipc });
  return import("./index");
}

async function loadPreview(): Promise<Bridge> {
  vi.resetModules();
  const store = new Map<string, string>();
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, String(v)),
  });
  vi.stubGlobal("BroadcastChannel", undefined);
  return import("./index");
}

afterEach(() => {
  vi.unstubAllGlobals();
});

const INDEX = [
  { id: "vask.miso", name: "Miso", file: "vask.miso.vask", kind: "2d" },
  { id: "vask.bolt", name: "Bolt", file: "vask.bolt.vask" },
  { id: "vask.miso3d", name: "Miso 3D", file: "vask.miso3d.vrm", kind: "3d" },
  { id: "vask.slash", name: "Slash", file: "../x.vask" },
  { id: "vask.upper", name: "Upper", file: "vask.upper.VRM" },
];

describe("desktop application", () => {
  test("commands, raw bodies, events and settings go through the IPC object", async () => {
    const ipc = fakeIpc((cmd) => {
      if (cmd === "get_config") return { zoom: 9, extra: true };
      if (cmd === "set_config") return { zoom: null, language: "en" };
      if (cmd === "import_character") return { id: "x" };
      if (cmd === "boom") throw "That file is too large.";
      return null;
    });
    const b = await loadDesktop(ipc);
    expect(b.isDesktop).toBe(true);

    expect(await b.invokeCommand("get_config")).toEqual({ zoom: 9, extra: true });
    expect(ipc.invoke).toHaveBeenLastCalledWith("get_config", {});
    await expect(b.invokeCommand("boom", { a: 1 })).rejects.toBe("That file is too large.");

    const body = new Uint8Array([1, 2, 3]);
    await expect(b.invokeWithHeaders("import_character", body, { "x-vask-name": "a" })).resolves.toBeUndefined();
    expect(ipc.invoke).toHaveBeenLastCalledWith("import_character", body, { headers: { "x-vask-name": "a" } });

    expect((await b.getConfig()).zoom).toBe(3);
    const after = await b.setConfig({ language: "en" });
    expect(ipc.invoke).toHaveBeenLastCalledWith("set_config", { patch: { language: "en" } });
    expect([after.zoom, after.language]).toEqual([1, "en"]);

    const configs: unknown[] = [];
    const payloads: unknown[] = [];
    const stopConfig = await b.onConfig((c) => configs.push(c.fpsLimit));
    const stopInput = await b.listenEvent(b.EVENTS.input, (p) => payloads.push(p));
    ipc.dispatch("vask://config", { fpsLimit: 30 });
    ipc.dispatch("vask://input", { t: "k", code: "KeyA" });
    stopConfig();
    stopInput();
    ipc.dispatch("vask://config", { fpsLimit: 0 });
    expect(configs).toEqual([30]);
    expect(payloads).toEqual([{ t: "k", code: "KeyA" }]);

    await b.emitEvent("vask://command", { type: "say" });
    expect(ipc.emit).toHaveBeenCalledWith("vask://command", { type: "say" });
  });

  test("the IPC object is read only when a function first needs it", async () => {
    const ipc = fakeIpc(() => null);
    let reads = 0;
    vi.resetModules();
    vi.stubGlobal("window", {
      get __VELLORA_IPC__() {
        reads += 1;
        return ipc;
      },
    });
    const b = await import("./index");
    const afterLoad = reads;
    await b.invokeCommand("get_state");
    expect(afterLoad).toBe(1); // the presence test only
    expect(reads).toBe(2);
  });

  test("the starter rules are stored only when the stored document has no rules array", async () => {
    const cases: [unknown, boolean][] = [
      [{}, true],
      [{ rules: null }, true],
      [{ rules: { a: 1 } }, true],
      [{ rules: [] }, false],
      [{ rules: [{ id: "mine" }] }, false],
    ];
    for (const [stored, seeds] of cases) {
      const patches: unknown[] = [];
      const ipc = fakeIpc((cmd, args) => {
        if (cmd === "set_config") patches.push((args as { patch: unknown }).patch);
        return stored;
      });
      const b = await loadDesktop(ipc);
      expect(await b.seedStarterRules()).toBe(seeds);
      expect(patches).toEqual(seeds ? [{ rules: b.STARTER_RULES }] : []);
    }
  });

  test("listCharacters puts built-in entries first; the user's own under a built-in id takes its place", async () => {
    fakeFetch({ "/characters/index.json": { status: 200, body: INDEX.slice(0, 3) } });
    const ipc = fakeIpc((cmd) =>
      cmd === "list_characters"
        ? [
            { id: "my.fox", name: "Fox", source: "designed", kind: "3d" },
            { id: "vask.bolt", name: "Bolt MOD", source: "installed", kind: "2d" },
            { id: "lib.cat", name: "Cat", source: "library", kind: "2d", product: "p1" },
          ]
        : null,
    );
    const b = await loadDesktop(ipc);
    const list = await b.listCharacters();
    expect(list).toEqual([
      { id: "vask.miso", name: "Miso", source: "builtin", kind: "2d" },
      { id: "vask.bolt", name: "Bolt MOD", source: "installed", kind: "2d" },
      { id: "vask.miso3d", name: "Miso 3D", source: "builtin", kind: "3d" },
      { id: "my.fox", name: "Fox", source: "designed", kind: "3d" },
      { id: "lib.cat", name: "Cat", source: "library", kind: "2d", product: "p1" },
    ]);
  });

  test("listCharacters survives a failing list_characters but not a failing index; the failure can be had", async () => {
    fakeFetch({ "/characters/index.json": { status: 200, body: INDEX.slice(0, 1) } });
    const b = await loadDesktop(
      fakeIpc(() => {
        throw "boom";
      }),
    );
    expect((await b.listCharacters()).map((c) => c.id)).toEqual(["vask.miso"]);
    const listed = await b.listCharactersWithFailure();
    expect([listed.entries.map((c) => c.id), listed.failure]).toEqual([["vask.miso"], "boom"]);

    fakeFetch({ "/characters/index.json": { status: 503, body: "" } });
    const b2 = await loadDesktop(fakeIpc(() => []));
    await expect(b2.listCharacters()).rejects.toThrow("could not read the character list (503)");
  });

  test("readCharacter takes the back end's bytes in either form, and falls back to the assets on not-ours only", async () => {
    const calls = fakeFetch({
      "/characters/index.json": { status: 200, body: INDEX },
      "/characters/vask.miso.vask": { status: 200, body: new Uint8Array(PK) },
    });
    const ipc = fakeIpc((cmd, args) => {
      const id = (args as { id: string }).id;
      if (id === "my.buffer") return new Uint8Array(GLTF).buffer;
      if (id === "my.array") return [1, 2, 3];
      if (id === "my.broken") throw "This character's file is missing.";
      if (id === "my.error") throw new Error("not-ours please");
      throw "not-ours";
    });
    const b = await loadDesktop(ipc);
    expect([...(await b.readCharacter("my.buffer"))]).toEqual(GLTF);
    expect([...(await b.readCharacter("my.array"))]).toEqual([1, 2, 3]);
    await expect(b.readCharacter("my.broken")).rejects.toThrow(new Error("This character's file is missing."));
    await expect(b.readCharacter("my.error")).rejects.toThrow(new Error("not-ours please"));
    expect(calls).toEqual([]);
    expect([...(await b.readCharacter("vask.miso"))]).toEqual(PK);
    expect(calls).toEqual(["/characters/index.json", "/characters/vask.miso.vask"]);
  });

  test("readBuiltInCharacter reads the page's own asset even when an import claims the id", async () => {
    fakeFetch({
      "/characters/index.json": { status: 200, body: INDEX },
      "/characters/vask.miso.vask": { status: 200, body: new Uint8Array(PK) },
    });
    const ipc = fakeIpc(() => new Uint8Array(GLTF).buffer);
    const b = await loadDesktop(ipc);
    expect([...(await b.readCharacter("vask.miso"))]).toEqual(GLTF);
    expect([...(await b.readBuiltInCharacter("vask.miso"))]).toEqual(PK);
    await expect(b.readBuiltInCharacter("vask.gone")).rejects.toThrow('Character "vask.gone" is not installed.');
    expect(ipc.invoke).toHaveBeenCalledTimes(1);
  });

  test("a read that is never answered fails as one that found nothing", async () => {
    vi.useFakeTimers();
    try {
      fakeFetch({ "/characters/index.json": { status: 200, body: INDEX } });
      const b = await loadDesktop(fakeIpc(() => new Promise(() => undefined)));
      const read = b.readCharacter("my.stuck").catch((error: Error) => error.message);
      await vi.advanceTimersByTimeAsync(10 * 60 * 1000);
      expect(await read).toBe('Character "my.stuck" is not installed.');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("browser preview", () => {
  test("reads built-in files by the index's file name, or <id>.vask when that name is unsafe", async () => {
    const calls = fakeFetch({
      "/characters/index.json": { status: 200, body: INDEX },
      "/characters/vask.miso3d.vrm": { status: 200, body: new Uint8Array(GLTF) },
      "/characters/vask.slash.vask": { status: 200, body: new Uint8Array(PK) },
      "/characters/vask.upper.vask": { status: 200, body: new Uint8Array(PK) },
      "/characters/vask.bolt.vask": { status: 200, body: "<!doctype html>" },
      "/characters/a%20b%2Fc.vask": { status: 200, body: new Uint8Array(PK) },
    });
    const b = await loadPreview();
    expect(b.isDesktop).toBe(false);
    expect([...(await b.readCharacter("vask.miso3d"))]).toEqual(GLTF);
    expect([...(await b.readCharacter("vask.slash"))]).toEqual(PK);
    expect([...(await b.readCharacter("vask.upper"))]).toEqual(PK);
    expect([...(await b.readCharacter("a b/c"))]).toEqual(PK);
    await expect(b.readCharacter("vask.bolt")).rejects.toThrow('Character "vask.bolt" is not installed.');
    await expect(b.readCharacter("vask.gone")).rejects.toThrow('Character "vask.gone" is not installed.');
    expect(calls.filter((c) => c === "/characters/index.json")).toHaveLength(1);
    expect(calls).toContain("/characters/vask.gone.vask");
  });

  test("a failed index is fetched again by the next call; calls made while it is pending share it", async () => {
    let attempt = 0;
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const fetchFn = vi.fn(async () => {
      attempt += 1;
      const ok = attempt > 1;
      await gate;
      return { ok, status: ok ? 200 : 500, json: async () => INDEX.slice(0, 1) };
    });
    vi.stubGlobal("fetch", fetchFn);
    const b = await loadPreview();
    const first = b.listCharacters();
    const second = b.loadCharacterIndex();
    release();
    await expect(first).rejects.toThrow("could not read the character list (500)");
    await expect(second).rejects.toThrow("(500)");
    expect(fetchFn).toHaveBeenCalledTimes(1);
    expect((await b.listCharacters()).map((c) => c.id)).toEqual(["vask.miso"]);
    await b.listCharacters();
    expect(fetchFn).toHaveBeenCalledTimes(2);
  });

  test("readCharacter counts a failing index as empty and tries <id>.vask", async () => {
    const calls = fakeFetch({
      "/characters/index.json": new Error("offline"),
      "/characters/vask.miso.vask": { status: 200, body: new Uint8Array(PK) },
    });
    const b = await loadPreview();
    expect([...(await b.readCharacter("vask.miso"))]).toEqual(PK);
    expect(calls).toEqual(["/characters/index.json", "/characters/vask.miso.vask"]);
  });

  test("refuses every command but the six, with the command's name", async () => {
    const b = await loadPreview();
    await expect(b.invokeCommand("get_live_status")).rejects.toThrow(
      new Error('"get_live_status" needs the desktop app.'),
    );
    await expect(b.invokeWithHeaders("import_character", new Uint8Array(1), {})).rejects.toThrow(
      '"import_character" needs the desktop app.',
    );
    await expect(b.getAccount()).resolves.toEqual({ signedIn: false, email: "", device: "Browser preview" });
  });

  test("local handlers run in order before emitEvent returns, and one that throws does not stop the rest", async () => {
    const b = await loadPreview();
    const seen: string[] = [];
    vi.stubGlobal("reportError", (e: unknown) => seen.push(`reported ${(e as Error).message}`));
    await b.listenEvent("vask://state", () => seen.push("a"));
    await b.listenEvent("vask://state", () => {
      throw new Error("bad handler");
    });
    const stopC = await b.listenEvent("vask://state", () => seen.push("c"));
    const done = b.emitEvent("vask://state", 1);
    expect(seen).toEqual(["a", "reported bad handler", "c"]);
    await done;
    stopC();
    await b.emitEvent("vask://state", 2);
    expect(seen).toEqual(["a", "reported bad handler", "c", "a", "reported bad handler"]);
  });

  test("set_config keeps null values, rejects a patch that is not an object, and emits before it returns", async () => {
    const b = await loadPreview();
    const events: unknown[] = [];
    await b.listenEvent("vask://config", (p) => events.push(p));
    const raw = await b.invokeCommand("set_config", { patch: { zoom: null, flip: true } });
    expect(raw).toEqual({ zoom: null, flip: true });
    expect(events).toEqual([{ zoom: null, flip: true }]);
    expect((await b.setConfig({ language: "en" })).zoom).toBe(1);
    expect(await b.invokeCommand("get_config")).toEqual({ zoom: null, flip: true, language: "en" });
    await expect(b.invokeCommand("set_config", { patch: [1] })).rejects.toBe("settings patch must be an object");
    await expect(b.invokeCommand("set_config", {})).rejects.toBe("settings patch must be an object");
    // "__proto__" in a patch is stored as an ordinary key.
    await b.invokeCommand("set_config", { patch: JSON.parse('{"__proto__":{"polluted":1}}') });
    expect(localStorage.getItem("vask.config")).toContain('"__proto__":{"polluted":1}');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});
