// The avatar page as the desktop application runs it: a stand-in for the shell's page IPC records
// the commands and delivers events the way the back end does.
import { afterAll, beforeAll, expect, test, vi } from "vitest";
import { differingPixels, waitReady } from "./avatar-page";
import { writeVrm } from "../src/avatar3d/__fixtures__/vrm-writer";
import { startHarness, type Harness } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

interface Fake {
  calls: [string, unknown][];
  reports: { character: { id: string; name: string } | null; error: string | null; characters: { id: string }[] }[];
}

interface Backend {
  /** The stored settings document. */
  config: Record<string, unknown>;
  /** What "list_characters" answers. */
  list: { id: string; name: string; source: string; kind: string }[];
  /** The files "read_character" gives, by id; any other id is a built-in ("not-ours"). */
  files?: Record<string, number[]>;
}

/** Opens the avatar page with a stand-in for the shell's page IPC in front of the given back end. */
async function openDesktop(backend: Backend) {
  const context = await h.browser.newContext({ viewport: { width: 460, height: 460 } });
  await context.addInitScript(({ config, list, files }: Backend) => {
    const listeners: Record<string, ((record: { event: string; payload: unknown }) => void)[]> = {};
    const fake = { calls: [] as [string, unknown][], reports: [] as unknown[] };
    (window as unknown as { fake: typeof fake }).fake = fake;
    // The painter's stand-in draws with the page's own engine; a test may hold its answers or refuse.
    const painter = { hold: false, refusal: null as string | null, waiting: [] as (() => void)[] };
    (window as unknown as { painter: typeof painter }).painter = painter;
    const paint = async (job: Uint8Array): Promise<ArrayBuffer> => {
      const view = new DataView(job.buffer, job.byteOffset, job.byteLength);
      const out: Uint8Array[] = [];
      let at = 8;
      for (let count = view.getUint32(4, true); count > 0; count--) {
        at += 2 + view.getUint16(at, true);
        const type = ["image/svg+xml", "image/png", "image/webp"][job[at]];
        const length = view.getUint32(at + 1, true);
        const url = URL.createObjectURL(new Blob([job.slice(at + 5, at + 5 + length)], { type }));
        at += 5 + length;
        const sizes: [number, number][] = [];
        for (let n = view.getUint16(at, true); n > 0; n--, at += 4) sizes.push([view.getUint16(at + 2, true), view.getUint16(at + 4, true)]);
        at += 2;
        const picture = new Image();
        picture.src = url;
        const read = await picture.decode().then(() => true, () => false);
        URL.revokeObjectURL(url);
        out.push(Uint8Array.of(read ? 0 : 1));
        if (!read) continue;
        for (const [w, h] of sizes) {
          const canvas = document.createElement("canvas");
          canvas.width = w;
          canvas.height = h;
          const context = canvas.getContext("2d")!;
          context.drawImage(picture, 0, 0, w, h);
          out.push(new Uint8Array(context.getImageData(0, 0, w, h).data.buffer));
        }
      }
      const answer = new Uint8Array(out.reduce((sum, part) => sum + part.length, 0));
      out.reduce((offset, part) => (answer.set(part, offset), offset + part.length), 0);
      return answer.buffer;
    };
    let stored: Record<string, unknown> = config;
    (window as unknown as { __VELLORA_IPC__: unknown }).__VELLORA_IPC__ = {
      async invoke(cmd: string, args?: Record<string, unknown>) {
        fake.calls.push([cmd, cmd === "draw_pictures" ? null : args]);
        switch (cmd) {
          case "get_config":
            return stored;
          case "set_config":
            stored = { ...stored, ...(args?.patch as object) };
            return stored;
          case "report_state":
            fake.reports.push(args?.state);
            return null;
          case "read_character": {
            const file = files?.[String(args?.id)];
            if (file) return file;
            throw "not-ours";
          }
          case "list_characters":
            return list;
          case "draw_pictures":
            if (painter.hold) await new Promise<void>((go) => painter.waiting.push(go));
            if (painter.refusal !== null) throw painter.refusal;
            return paint(args as unknown as Uint8Array);
          default:
            return null;
        }
      },
      async listen(event: string, handler: (record: { event: string; payload: unknown }) => void) {
        (listeners[event] ??= []).push(handler);
        return () => undefined;
      },
      async emit() {},
      async startDragging() {
        fake.calls.push(["startDragging", null]);
      },
      __dispatch(event: string, payloadJson: string) {
        for (const handler of listeners[event] ?? []) handler({ event, payload: JSON.parse(payloadJson) });
      },
    };
  }, backend);
  const page = await context.newPage();
  await page.goto(h.baseUrl + "/");
  const fake = () => page.evaluate(() => (window as unknown as { fake: Fake }).fake);
  const dispatch = (event: string, payload: unknown) =>
    page.evaluate(([e, p]) => (window as unknown as { __VELLORA_IPC__: { __dispatch(e: string, p: string): void } }).__VELLORA_IPC__.__dispatch(e, p), [event, JSON.stringify(payload)] as const);
  return { context, page, fake, dispatch };
}

test("desktop mode: window controls, language, starter rules, back-end characters and batched input", async () => {
  const { context, page, fake, dispatch } = await openDesktop({
    config: { character: "vask.kuro", language: "vi" },
    list: [{ id: "my.cat", name: "Cat", source: "imported", kind: "2d" }],
  });
  try {
    await waitReady(page);
    const names = (f: Fake) => f.calls.map((c) => c[0]);

    const f = await fake();
    expect(f.calls).toContainEqual(["set_ui_language", { lang: "vi" }]);
    const seeded = f.calls.find((c) => c[0] === "set_config")?.[1] as { patch: { rules: { id: string }[] } };
    expect(seeded.patch.rules.length).toBeGreaterThan(0);
    expect(f.reports[0]).toMatchObject({ character: { id: "vask.kuro" }, error: null });
    // The first report names the installed characters too: the back end answers agents from it.
    const listed = ["vask.miso", "vask.bolt", "vask.kuro", "vask.miso3d", "vask.mochi", "vask.sumi", "my.cat"];
    for (const report of f.reports) expect(report.characters.map((c) => c.id)).toEqual(listed);

    await expect.poll(() => page.locator("#controls").isVisible()).toBe(true);
    expect(await page.locator("#openSettings").getAttribute("aria-label")).toBe("Cài đặt");
    expect(await page.locator("#quitApp").getAttribute("title")).toBe("Thoát Vellora");

    await page.hover("#stage");
    await page.click("#openSettings");
    await page.click("#quitApp");
    await page.mouse.move(120, 120);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.dblclick(120, 120);
    const prevented = await page.evaluate(() => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.getElementById("stage")!.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(true);
    await vi.waitFor(
      async () => {
        const after = names(await fake());
        expect(after.filter((n) => n === "open_settings").length).toBe(2); // the button and the double-click
        expect(after).toContain("quit_app");
        expect(after).toContain("startDragging");
      },
      { timeout: 20_000, interval: 50 },
    );

    // Input arrives from the back end, possibly several records at once; the page makes none itself.
    const before = await page.screenshot();
    await page.keyboard.down("KeyP"); // ignored: only the raw-input capture speaks for the keyboard here
    await page.waitForTimeout(400);
    const ignored = await page.screenshot();
    await dispatch("vask://input", [{ t: "k", code: "KeyQ", down: true, ts: 1 }, { t: "k", code: "KeyO", down: true, ts: 2 }]);
    const board: [number, number, number, number] = [40, 300, 380, 160];
    const unmoved = await differingPixels(page, before, ignored, board);
    await expect
      .poll(async () => differingPixels(page, before, await page.screenshot({ path: "/tmp/vellora-avatar/desktop-typed.png" }), board))
      .toBeGreaterThan(Math.max(400, 5 * unmoved));

    // A sign-in refreshes the list and reports it.
    const reports = (await fake()).reports.length;
    await dispatch("vask://account", { signedIn: true, email: "a@b.c", device: "x" });
    await expect.poll(async () => (await fake()).reports.length).toBeGreaterThan(reports);
  } finally {
    await context.close();
  }
});

test("a loaded character is reported under the name its card shows; a design preview under its own", async () => {
  const unnamed = Array.from(writeVrm({ meta: { name: "" } }));
  const { context, page, fake, dispatch } = await openDesktop({
    config: { character: "vask.kuro", language: "en" },
    list: [
      // Hero.VRM, whose model names nothing: imported under its file's name.
      { id: "vrm.hero-1", name: "Hero", source: "imported", kind: "3d" },
      { id: "my.pip", name: "Pip the First", source: "designed", kind: "3d" },
    ],
    files: { "vrm.hero-1": unnamed },
  });
  const shown = async (before: number, id: string) =>
    vi.waitFor(
      async () => {
        const found = (await fake()).reports.slice(before).find((r) => r.character?.id === id);
        expect(found).toBeDefined();
        return found!.character!.name;
      },
      { timeout: 30_000, interval: 50 },
    );
  try {
    await waitReady(page);
    const cases: [string, () => Promise<void>, string, string][] = [
      ["a model without a name", () => dispatch("vask://config", { character: "vrm.hero-1", language: "en" }), "vrm.hero-1", "Hero"],
      ["a design preview whose id is listed", () => dispatch("vask://command", { type: "design", spec: { name: "Pip" }, save: false }), "my.pip", "Pip"],
    ];
    for (const [what, act, id, name] of cases) {
      const before = (await fake()).reports.length;
      await act();
      expect(await shown(before, id), what).toBe(name);
    }
  } finally {
    await context.close();
  }
}, 120_000);

test("a 2D character is shown and reported once the painter has drawn it; a drawing refused keeps the one on screen", async () => {
  const { context, page, fake, dispatch } = await openDesktop({ config: { character: "vask.kuro", language: "en" }, list: [] });
  type Painter = { hold: boolean; refusal: string | null; waiting: (() => void)[] };
  const drawings = async () => (await fake()).calls.filter(([name]) => name === "draw_pictures").length;
  const reported = async (after: number) => (await fake()).reports.slice(after);
  try {
    await waitReady(page);
    expect(await drawings()).toBeGreaterThan(0);

    // The painter holds its answer: the new character is built and waits for its pictures.
    await page.evaluate(() => ((window as unknown as { painter: Painter }).painter.hold = true));
    const before = (await fake()).reports.length;
    const asked = await drawings();
    await dispatch("vask://config", { character: "vask.bolt", language: "en" });
    await expect.poll(drawings, { timeout: 20_000 }).toBeGreaterThan(asked);
    expect((await reported(before)).map((r) => r.character?.id)).not.toContain("vask.bolt");
    await page.evaluate(() => {
      const p = (window as unknown as { painter: Painter }).painter;
      p.hold = false;
      p.waiting.splice(0).forEach((go) => go());
    });
    await expect.poll(async () => (await reported(before)).find((r) => r.character?.id === "vask.bolt")?.error, { timeout: 20_000 }).toBeNull();

    // Refused: the load fails with the refusal, and Bolt stays.
    const refusal = "Character package is invalid:\nparts/body.svg takes too long to draw";
    await page.evaluate((text) => ((window as unknown as { painter: Painter }).painter.refusal = text), refusal);
    const later = (await fake()).reports.length;
    await dispatch("vask://config", { character: "vask.miso", language: "en" });
    await expect.poll(async () => (await reported(later)).at(-1)?.error, { timeout: 20_000 }).toBe(refusal);
    expect((await reported(later)).map((r) => r.character?.id)).toEqual(["vask.bolt"]);
  } finally {
    await context.close();
  }
}, 120_000);
