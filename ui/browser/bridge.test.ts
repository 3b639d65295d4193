// The page bridge in Debian's Chromium, in browser-preview mode (no desktop IPC object), and with a
// stand-in IPC object where the desktop path needs a real browser's fetch.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { startHarness, type Harness } from "./harness";

const PAGE = "/browser/pages/bridge.html";
const PK = Buffer.from([0x50, 0x4b, 3, 4, 0, 0]);
const GLB = Buffer.from([0x67, 0x6c, 0x54, 0x46, 2, 0, 0, 0]);
const INDEX = [
  { id: "vask.miso", name: "Miso", file: "vask.miso.vask", kind: "2d" },
  { id: "vask.miso3d", name: "Miso 3D", file: "vask.miso3d.vrm", kind: "3d" },
  { id: "vask.odd", name: "Odd", file: "sub/odd.vask" },
  { id: "vask.html", name: "Html", file: "vask.html.vask" },
];

let h: Harness;
let context: BrowserContext;

beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});
afterEach(async () => {
  await context?.close();
});

/** Serves a fake built-in character folder and counts what the page fetched from it. */
async function serveCharacters(ctx: BrowserContext): Promise<string[]> {
  const fetched: string[] = [];
  const files: Record<string, { body: Buffer | string; type: string }> = {
    "/characters/index.json": { body: JSON.stringify(INDEX), type: "application/json" },
    "/characters/vask.miso.vask": { body: PK, type: "application/octet-stream" },
    "/characters/vask.miso3d.vrm": { body: GLB, type: "model/gltf-binary" },
    "/characters/vask.odd.vask": { body: PK, type: "application/octet-stream" },
    // A server answering an unknown file with a page and a success status.
    "/characters/vask.html.vask": { body: "<!doctype html><title>x</title>", type: "text/html" },
  };
  await ctx.route("**/characters/**", async (route) => {
    const path = new URL(route.request().url()).pathname;
    fetched.push(path);
    const file = files[path];
    if (file) await route.fulfill({ status: 200, body: file.body, contentType: file.type });
    else await route.fulfill({ status: 404, body: "not found" });
  });
  return fetched;
}

async function openBridge(ctx: BrowserContext): Promise<Page> {
  const page = await ctx.newPage();
  await page.goto(h.baseUrl + PAGE);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return page;
}

describe("browser preview", () => {
  test("two pages of one origin exchange events over the broadcast channel", async () => {
    context = await h.browser.newContext();
    const a = await openBridge(context);
    const b = await openBridge(context);
    for (const page of [a, b]) {
      await page.evaluate(async () => {
        const w = window as unknown as { got: unknown[]; zooms: unknown[] };
        w.got = [];
        w.zooms = [];
        await window.vellora.listenEvent(window.vellora.EVENTS.command, (p) => w.got.push(p));
        await window.vellora.onConfig((c) => w.zooms.push(c.zoom));
      });
    }
    expect(await a.evaluate(() => window.vellora.isDesktop)).toBe(false);

    await a.evaluate(() => window.vellora.emitEvent("vask://command", { type: "say", text: "xin chào" }));
    await b.waitForFunction(() => (window as unknown as { got: unknown[] }).got.length === 1);
    expect(await b.evaluate(() => (window as unknown as { got: unknown[] }).got)).toEqual([{ type: "say", text: "xin chào" }]);

    // The settings of one page reach the other normalised; each page hears its own change once.
    await b.evaluate(() => window.vellora.setConfig({ zoom: 7 }));
    await a.waitForFunction(() => (window as unknown as { zooms: unknown[] }).zooms.length === 1);
    await a.evaluate(() => window.vellora.emitEvent("vask://command", { type: "reload" }));
    await b.waitForFunction(() => (window as unknown as { got: unknown[] }).got.length === 2);
    expect(await a.evaluate(() => (window as unknown as { zooms: unknown[] }).zooms)).toEqual([3]);
    expect(await b.evaluate(() => (window as unknown as { zooms: unknown[] }).zooms)).toEqual([3]);
    expect(await a.evaluate(() => (window as unknown as { got: unknown[] }).got)).toEqual([
      { type: "say", text: "xin chào" },
      { type: "reload" },
    ]);
  });

  test("the emulated commands keep their data across a reload", async () => {
    context = await h.browser.newContext();
    const page = await openBridge(context);
    await page.evaluate(async () => {
      await window.vellora.setConfig({ language: "en", character: "vask.miso" });
      await window.vellora.invokeCommand("set_config", { patch: { zoom: null } });
      await window.vellora.invokeCommand("report_state", { state: { character: "vask.miso", params: { a: 1 } } });
    });
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    const after = await page.evaluate(async () => ({
      raw: await window.vellora.invokeCommand("get_config"),
      config: await window.vellora.getConfig(),
      state: await window.vellora.invokeCommand("get_state"),
      account: await window.vellora.getAccount(),
      refused: await window.vellora.invokeCommand("get_live_status").then(
        () => "resolved",
        (e: Error) => e.message,
      ),
    }));
    expect(after.raw).toEqual({ language: "en", character: "vask.miso", zoom: null });
    expect([after.config.language, after.config.character, after.config.zoom]).toEqual(["en", "vask.miso", 1]);
    expect(after.state).toEqual({ character: "vask.miso", params: { a: 1 } });
    expect(after.account).toEqual({ signedIn: false, email: "", device: "Browser preview" });
    expect(after.refused).toBe('"get_live_status" needs the desktop app.');
  });

  test("a corrupt vask.config reads as the defaults, a corrupt vask.state as null", async () => {
    context = await h.browser.newContext();
    const page = await openBridge(context);
    for (const stored of ["{not json", "[1,2,3]", "42", "null", '"text"']) {
      const read = await page.evaluate(async (text) => {
        localStorage.setItem("vask.config", text);
        localStorage.setItem("vask.state", "{broken");
        return {
          raw: await window.vellora.invokeCommand("get_config"),
          config: await window.vellora.getConfig(),
          defaults: window.vellora.normalizeConfig(undefined),
          state: await window.vellora.invokeCommand("get_state"),
        };
      }, stored);
      expect(read.raw, stored).toEqual({});
      expect(read.config, stored).toEqual(read.defaults);
      expect(read.config.rules, stored).toHaveLength(4);
      expect(read.state, stored).toBeNull();
    }
    // A patch over a corrupt document starts from an empty one.
    const patched = await page.evaluate(() => window.vellora.invokeCommand("set_config", { patch: { flip: true } }));
    expect(patched).toEqual({ flip: true });
  });

  test("readCharacter accepts only ZIP or GLB bytes and lists the built-in characters", async () => {
    context = await h.browser.newContext();
    const fetched = await serveCharacters(context);
    const page = await openBridge(context);
    const out = await page.evaluate(async () => {
      const read = (id: string) =>
        window.vellora.readCharacter(id).then(
          (bytes) => [...bytes.slice(0, 4)],
          (e: Error) => e.message,
        );
      return {
        list: await window.vellora.listCharacters(),
        miso: await read("vask.miso"),
        vrm: await read("vask.miso3d"),
        odd: await read("vask.odd"),
        html: await read("vask.html"),
        missing: await read("vask.gone"),
      };
    });
    expect(out.list.map((c) => [c.id, c.source, c.kind])).toEqual([
      ["vask.miso", "builtin", "2d"],
      ["vask.miso3d", "builtin", "3d"],
      ["vask.odd", "builtin", "2d"],
      ["vask.html", "builtin", "2d"],
    ]);
    expect(out.miso).toEqual([0x50, 0x4b, 3, 4]);
    expect(out.vrm).toEqual([0x67, 0x6c, 0x54, 0x46]);
    expect(out.odd).toEqual([0x50, 0x4b, 3, 4]);
    expect(out.html).toBe('Character "vask.html" is not installed.');
    expect(out.missing).toBe('Character "vask.gone" is not installed.');
    expect(fetched.filter((p) => p === "/characters/index.json")).toHaveLength(1);
    expect(fetched).toContain("/characters/vask.gone.vask");
    expect(fetched).not.toContain("/characters/sub/odd.vask");
  });
});

describe("language in a real page", () => {
  test.each([
    ["vi-VN", "vi"],
    ["en-US", "en"],
    ["fr-FR", "en"],
  ])("with the browser set to %s, auto resolves to %s and setLanguage marks the document", async (locale, expected) => {
    context = await h.browser.newContext({ locale });
    const page = await openBridge(context);
    const out = await page.evaluate(() => {
      const { i18n } = window.vellora;
      const resolved = i18n.resolveLanguage("auto");
      const capital = i18n.resolveLanguage("Vi");
      i18n.setLanguage(resolved);
      return {
        tag: navigator.language,
        resolved,
        capital,
        lang: document.documentElement.lang,
        settings: i18n.translate("Settings"),
        version: i18n.translate("Version {0}", "0.7.5"),
      };
    });
    expect(out.tag).toBe(locale);
    expect([out.resolved, out.capital, out.lang]).toEqual([expected, expected, expected]);
    expect([out.settings, out.version]).toEqual(
      expected === "vi" ? ["Cài đặt", "Phiên bản 0.7.5"] : ["Settings", "Version 0.7.5"],
    );
  });
});

describe("desktop path with a stand-in IPC object", () => {
  test("readCharacter falls back to the built-in file on not-ours only; the user's own under a built-in id is listed in its place", async () => {
    context = await h.browser.newContext();
    await serveCharacters(context);
    await context.addInitScript(() => {
      const calls: unknown[] = [];
      (window as unknown as { ipcCalls: unknown[] }).ipcCalls = calls;
      window.__VELLORA_IPC__ = {
        async invoke(cmd: string, args?: unknown) {
          calls.push([cmd, args]);
          const id = (args as { id?: string } | undefined)?.id;
          if (cmd === "list_characters")
            return [
              { id: "vask.miso", name: "Fake", source: "imported", kind: "2d" },
              { id: "my.fox", name: "Fox", source: "designed", kind: "3d" },
            ];
          if (cmd === "read_character" && id === "my.fox") return new Uint8Array([0x67, 0x6c, 0x54, 0x46]).buffer;
          if (cmd === "read_character" && id === "my.lost") throw "This character's file is missing.";
          if (cmd === "read_character") throw "not-ours";
          throw `unknown command ${cmd}`;
        },
        async listen() {
          return () => {};
        },
        async emit() {},
        async startDragging() {},
      };
    });
    const page = await openBridge(context);
    const out = await page.evaluate(async () => {
      const read = (id: string) =>
        window.vellora.readCharacter(id).then(
          (bytes) => [...bytes.slice(0, 4)],
          (e: Error) => e.message,
        );
      return {
        desktop: window.vellora.isDesktop,
        list: (await window.vellora.listCharacters()).map((c) => [c.id, c.name]),
        builtIn: await read("vask.miso"),
        own: await read("my.fox"),
        lost: await read("my.lost"),
        html: await read("vask.html"),
      };
    });
    expect(out.desktop).toBe(true);
    expect(out.list).toEqual([
      ["vask.miso", "Fake"],
      ["vask.miso3d", "Miso 3D"],
      ["vask.odd", "Odd"],
      ["vask.html", "Html"],
      ["my.fox", "Fox"],
    ]);
    expect(out.builtIn).toEqual([0x50, 0x4b, 3, 4]);
    expect(out.own).toEqual([0x67, 0x6c, 0x54, 0x46]);
    expect(out.lost).toBe("This character's file is missing.");
    expect(out.html).toBe('Character "vask.html" is not installed.');
  });
});
