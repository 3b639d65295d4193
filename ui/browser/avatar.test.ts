import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { mkdirSync } from "node:fs";
import { openAvatar, waitReady, differingPixels, type Report } from "./avatar-page";
import { startHarness, type Harness } from "./harness";

const SHOTS = "/tmp/vellora-avatar";
const FALLBACK = "That character could not be loaded, so the default one is shown.";
let h: Harness;

beforeAll(async () => {
  h = await startHarness();
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(async () => {
  await h?.close();
});

const isFrom = (id: string | null) => (r: Report) => (r.character?.id ?? null) === id;

describe("commands over the preview channel", () => {
  test("every command type is obeyed and reported; say reports nothing; looks are stored", async () => {
    const { context, page, remote, errors } = await openAvatar(h, { character: "vask.miso", language: "en" });
    try {
      await waitReady(page);
      const first = await remote.waitReport(0, isFrom("vask.miso"));
      expect(first.error).toBeNull();
      const outfit = first.slots.find((s) => s.id === "outfit")!;
      const variant = outfit.variants.map((v) => v.id).find((v) => v !== outfit.value)!;

      // The settings window changed another character's look, and its config event has not
      // reached the avatar yet: storing this character's look must not lose it.
      await remote.page.evaluate(() => {
        const doc = JSON.parse(localStorage.getItem("vask.config") ?? "{}");
        doc.looks = { "vask.bolt": { colors: { fur: "#010203" }, slots: {} } };
        localStorage.setItem("vask.config", JSON.stringify(doc));
      });

      const cases: [Record<string, unknown>, string | null, ((r: Report) => void)?][] = [
        [{ type: "expression", id: "happy" }, null, (r) => expect(r.expression).toBe("happy")],
        [{ type: "expression", id: "nope" }, 'Unknown expression "nope".'],
        [{ type: "expression", id: null }, null, (r) => expect(r.expression).toBeNull()],
        [{ type: "motion", id: "wave" }, null],
        [{ type: "motion", id: "nope" }, 'Unknown motion "nope".'],
        [{ type: "param", id: "headYaw", value: 0.5 }, null],
        [{ type: "param", id: "headYaw", value: null }, null],
        [{ type: "param", id: "nope", value: 1 }, 'Unknown parameter "nope".'],
        [{ type: "slot", slot: "outfit", variant }, null, (r) => expect(r.slots.find((s) => s.id === "outfit")!.value).toBe(variant)],
        [{ type: "slot", slot: "outfit", variant: "zzz" }, 'Unknown slot or variant "outfit/zzz".'],
        [{ type: "color", key: "fur", value: "#00FF00" }, null, (r) => expect(r.palette.find((p) => p.key === "fur")!.value).toBe("#00FF00")],
        [{ type: "color", key: "fur", value: "00ff00" }, "Colours must look like #rrggbb."],
        [{ type: "color", key: "nokey", value: "#00ff00" }, 'Unknown colour "nokey".'],
        [{ type: "dance" }, null],
        [{ type: "design", spec: {}, save: false }, null, (r) => expect(r.character?.id).toBe("my.my-character")],
        [{ type: "reload" }, null, (r) => expect(r.character?.id).toBe("vask.miso")],
      ];
      for (const [cmd, error, check] of cases) {
        const before = (await remote.reports()).length;
        await remote.command(cmd);
        const r = await remote.waitReport(before);
        expect(r.error, JSON.stringify(cmd)).toBe(error);
        check?.(r);
        await page.waitForTimeout(cmd.type === "reload" ? 300 : 30);
      }

      const before = (await remote.reports()).length;
      await remote.command({ type: "say", text: "hello there" });
      await expect.poll(() => page.locator("#bubble").textContent()).toBe("hello there");
      // Reports keep their order: had the say made one, it would come before the next command's.
      await remote.command({ type: "expression", id: "happy" });
      await remote.waitReport(before, (r) => r.expression === "happy");
      expect((await remote.reports()).length).toBe(before + 1);

      // A timed expression that runs out sends no report of its own.
      const timed = (await remote.reports()).length;
      await remote.command({ type: "expression", id: "sad", seconds: 0.3 });
      expect((await remote.waitReport(timed)).expression).toBe("sad");
      await page.waitForTimeout(800);
      expect((await remote.reports()).length).toBe(timed + 1);

      const looks = await page.evaluate(() => JSON.parse(localStorage.getItem("vask.config")!).looks);
      expect(looks).toEqual({
        "vask.bolt": { colors: { fur: "#010203" }, slots: {} },
        "vask.miso": { colors: { fur: "#00FF00" }, slots: { outfit: variant } },
      });
      // The reload above applied the stored look again.
      const last = (await remote.reports()).at(-1)!;
      expect(last.palette.find((p) => p.key === "fur")!.value).toBe("#00FF00");
      expect(last.characters.map((c) => c.id)).toContain("vask.kuro");
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  }, 120_000); // many round trips through a software-drawn page: slow on a loaded machine

  test("two overlapping loads show and report only the newer", async () => {
    const { context, page, remote } = await openAvatar(h, { character: "vask.miso" });
    try {
      await waitReady(page);
      await context.route("**/characters/vask.bolt.vask", async (route) => {
        await new Promise((r) => setTimeout(r, 1500));
        await route.continue();
      });
      const before = (await remote.reports()).length;
      await remote.configure({ character: "vask.bolt" });
      await remote.configure({ character: "vask.kuro" });
      await remote.waitReport(before, isFrom("vask.kuro"));
      await page.waitForTimeout(2500);
      const after = (await remote.reports()).slice(before);
      expect(after.map((r) => [r.character?.id, r.error])).toEqual([["vask.kuro", null]]);
    } finally {
      await context.close();
    }
  });

  test("settings of the stage take effect at once without loading again", async () => {
    const { context, page, remote } = await openAvatar(h, { character: "vask.miso" });
    try {
      await waitReady(page);
      const before = (await remote.reports()).length;
      const shot = await page.screenshot();
      await remote.configure({ character: "vask.miso", background: "green", flip: true });
      await page.waitForFunction(() => document.body.style.background.includes("0, 255, 0"));
      // The desk sits on the right half when unflipped and on the left one flipped.
      await expect
        .poll(async () => differingPixels(page, shot, await page.screenshot({ path: `${SHOTS}/green-flipped.png` }), [0, 300, 460, 160]))
        .toBeGreaterThan(20_000);
      expect((await remote.reports()).length).toBe(before);
    } finally {
      await context.close();
    }
  });

  test("with nothing shown, character commands are dropped while reload and say still work", async () => {
    let missing = true;
    const { context, page, remote } = await openAvatar(h, { character: "vask.miso" }, async (ctx) => {
      await ctx.route("**/characters/vask.miso.vask", (route) => (missing ? route.fulfill({ status: 404, body: "" }) : route.continue()));
    });
    try {
      await waitReady(page);
      const before = (await remote.reports()).length;
      await remote.command({ type: "expression", id: "happy" });
      await remote.command({ type: "dance" });
      await remote.command({ type: "say", text: "still here" });
      await expect.poll(() => page.locator("#bubble").textContent()).toBe("still here");
      missing = false;
      await remote.command({ type: "reload" });
      // The first report since: the dropped commands made none before it.
      expect((await remote.waitReport(before)).character?.id).toBe("vask.miso");
    } finally {
      await context.close();
    }
  });
});

describe("a stand-in for this run", () => {
  const KEPT = "Your choice is kept and tried again at the next start.";

  test("shows in place of the choice it was given for, also after a reload; a new choice drops it", async () => {
    const { context, page, remote } = await openAvatar(h, { character: "vask.bolt", language: "en" }, undefined,
      "?instead=vask.miso&for=vask.bolt&why=hung");
    const standIn = `Bolt stopped the character page from answering, so Miso is shown for now. ${KEPT}`;
    try {
      await waitReady(page);
      const shown = await remote.waitReport(0, isFrom("vask.miso"));
      expect(shown.error).toBe(standIn);
      expect((await remote.reports()).some(isFrom("vask.bolt"))).toBe(false);
      let before = (await remote.reports()).length;
      await remote.command({ type: "reload" });
      expect(await remote.waitReport(before)).toMatchObject({ character: { id: "vask.miso" }, error: standIn });
      for (const character of ["vask.kuro", "vask.bolt"]) {
        before = (await remote.reports()).length;
        await remote.configure({ character, language: "en" });
        expect(await remote.waitReport(before, isFrom(character))).toMatchObject({ error: null });
      }
    } finally {
      await context.close();
    }
  });

  test("with none left, nothing is shown and the report says why", async () => {
    const { context, page, remote } = await openAvatar(h, { character: "vask.miso", language: "en" }, undefined,
      "?instead=&for=vask.miso&why=crashed");
    try {
      await waitReady(page);
      const report = await remote.waitReport(0, (r) => r.error !== null);
      expect([report.character, report.error]).toEqual([null, `Miso made the character page crash, and no other character is left to show. ${KEPT}`]);
      expect((await remote.reports()).every(isFrom(null))).toBe(true);
    } finally {
      await context.close();
    }
  });
});

describe("fallbacks", () => {
  const glb = Buffer.concat([Buffer.from("glTF"), Buffer.from([2, 0, 0, 0, 20, 0, 0, 0]), Buffer.alloc(8)]);
  test.each([
    ["a missing character", "my.missing", null, "vask.miso3d", `${FALLBACK} Character "my.missing" is not installed.`],
    ["the missing default", "vask.miso3d", ["**/characters/vask.miso3d.vrm", null], "vask.miso", `${FALLBACK} Character "vask.miso3d" is not installed.`],
    ["a damaged 3D model", "vask.miso3d", ["**/characters/vask.miso3d.vrm", glb], "vask.miso", `${FALLBACK} That 3D model could not be read. It may be damaged.`],
    ["a damaged package", "vask.bolt", ["**/characters/vask.bolt.vask", Buffer.from("PK\u0003\u0004 not really a zip")], "vask.miso3d", `${FALLBACK} Character package is damaged or too large.`],
    ["the last resort missing", "vask.miso", ["**/characters/vask.miso.vask", null], null, 'Character "vask.miso" is not installed.'],
  ] as const)("%s", async (_label, character, route, shown, message) => {
    const { context, page, remote } = await openAvatar(h, { character, language: "en" }, async (ctx) => {
      if (route) {
        await ctx.route(route[0], (r) =>
          route[1] === null ? r.fulfill({ status: 404, body: "" }) : r.fulfill({ status: 200, body: route[1] as Buffer }),
        );
      }
    });
    try {
      await waitReady(page);
      // The reports travel to the other page on their own: wait until they tell the end of the chain.
      await vi.waitFor(
        async () => {
          const reports = await remote.reports();
          const loads = reports.filter((r) => r.error !== null || r.character !== null);
          const final = reports.at(-1)!;
          expect(final.character?.id ?? null).toBe(shown);
          // The last load report carries this level's message (a new list after it repeats it).
          const lastError = [...loads].reverse().find((r) => r.error !== null)!;
          expect(lastError.error, JSON.stringify(reports.map((r) => [r.character?.id ?? null, r.error]))).toBe(message);
        },
        { timeout: 20_000, interval: 50 },
      );
    } finally {
      await context.close();
    }
  });

  test("a failed load keeps the shown character and reports the message unchanged", async () => {
    const { context, page, remote } = await openAvatar(h, { character: "vask.kuro" });
    try {
      await waitReady(page);
      const before = (await remote.reports()).length;
      await remote.configure({ character: "my.missing" });
      const r = await remote.waitReport(before);
      expect([r.character?.id, r.error]).toEqual(["vask.kuro", 'Character "my.missing" is not installed.']);
    } finally {
      await context.close();
    }
  });

  test("a new character list repeats a load's error; a command's report carries only the command's outcome", async () => {
    const damaged = Buffer.from("PK\u0003\u0004 not really a zip");
    const { context, page, remote } = await openAvatar(h, { character: "my.missing", language: "en" }, async (ctx) => {
      await ctx.route("**/characters/vask.miso3d.vrm", (r) => r.fulfill({ status: 404, body: "" }));
      await ctx.route("**/characters/vask.bolt.vask", (r) => r.fulfill({ status: 200, body: damaged }));
    });
    const signIn = () => remote.emit("vask://account", { signedIn: true, email: "a@b.c", device: "x" });
    const fallback = `${FALLBACK} Character "my.missing" is not installed.`;
    // The first sign-in also tries the chosen character again, which reports its failure once more.
    const steps: [string, () => Promise<void>, Partial<Report>, number?][] = [
      ["the start-up fallback's message outlives a new list and a new try", signIn, { error: fallback }, 2],
      ["a switch to a damaged package", () => remote.configure({ character: "vask.bolt", language: "en" }), { error: "Character package is damaged or too large." }],
      ["a new list after it", signIn, { error: "Character package is damaged or too large." }],
      ["a command that works", () => remote.command({ type: "expression", id: "happy" }), { error: null, expression: "happy" }],
      ["a new list after the command", signIn, { error: null, expression: "happy" }],
    ];
    try {
      await waitReady(page);
      await remote.waitReport(0, (r) => r.characters.length > 0); // the start-up's last report
      for (const [what, act, expected, reports = 1] of steps) {
        const before = (await remote.reports()).length;
        await act();
        const r = await remote.waitReport(before + reports - 1);
        expect({ character: r.character?.id, error: r.error, ...(expected.expression ? { expression: r.expression } : {}) }, what).toEqual({ character: "vask.miso", ...expected });
      }
    } finally {
      await context.close();
    }
  });

  test("the chosen character that could not load at start loads once the account answers", async () => {
    let missing = true;
    const { context, page, remote } = await openAvatar(h, { character: "vask.kuro", language: "en" }, async (ctx) => {
      await ctx.route("**/characters/vask.miso3d.vrm", (r) => r.fulfill({ status: 404, body: "" }));
      await ctx.route("**/characters/vask.kuro.vask", (r) => (missing ? r.fulfill({ status: 404, body: "" }) : r.continue()));
    });
    const account = () => remote.emit("vask://account", { signedIn: false });
    try {
      await waitReady(page);
      await remote.waitReport(0, (r) => isFrom("vask.miso")(r) && r.error !== null);
      missing = false;
      await account();
      expect(await remote.waitReport(0, isFrom("vask.kuro"))).toMatchObject({ error: null });
    } finally {
      await context.close();
    }
  });

  test("a fallback that finishes after a newer load neither shows nor reports", async () => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((r) => (release = r));
    let requested: () => void = () => undefined;
    const seen = new Promise<void>((r) => (requested = r));
    const { context, page, remote } = await openAvatar(h, { character: "my.missing" }, async (ctx) => {
      await ctx.route("**/characters/vask.miso3d.vrm", (route) => route.fulfill({ status: 404, body: "" }));
      await ctx.route("**/characters/vask.miso.vask", async (route) => {
        requested();
        await held;
        await route.continue();
      });
    });
    try {
      await seen; // the chain has reached its last level and waits for the file
      await remote.configure({ character: "vask.kuro" });
      await remote.waitReport(0, isFrom("vask.kuro"));
      release();
      await waitReady(page);
      await vi.waitFor(
        async () => {
          const reports = await remote.reports();
          const fromKuro = reports.findIndex(isFrom("vask.kuro"));
          expect(reports.slice(fromKuro).map((r) => [r.character?.id, r.error])).toEqual([
            ["vask.kuro", null],
            ["vask.kuro", null], // the character list
          ]);
        },
        { timeout: 20_000, interval: 50 },
      );
      expect(await page.evaluate(() => JSON.parse(localStorage.getItem("vask.state")!).character.id)).toBe("vask.kuro");
    } finally {
      await context.close();
    }
  });
});

describe("speech bubble", () => {
  test("markup shows as text; 0 seconds stay 1 s; blank shows nothing; a new text replaces the old; 100 seconds stay 15 s", async () => {
    const { context, page, remote } = await openAvatar(h, { character: "vask.miso", speech: { enabled: false } });
    try {
      await waitReady(page);
      // Every change of the bubble with the page's own clock, so timer checks do not depend on delivery delays.
      await page.evaluate(() => {
        const el = document.getElementById("bubble")!;
        const log: [number, boolean, string][] = [];
        (window as unknown as { bubbleLog: typeof log }).bubbleLog = log;
        new MutationObserver(() => log.push([performance.now(), el.dataset.show === "1", el.textContent ?? ""])).observe(el, {
          attributes: true,
          childList: true,
          characterData: true,
          subtree: true,
        });
      });
      /** How long the bubble showed `text`: from its last appearance to the next hiding. */
      const shownFor = async (text: string) => {
        await page.waitForFunction(() => document.getElementById("bubble")!.dataset.show !== "1", undefined, { timeout: 20_000 });
        const log = await page.evaluate(() => (window as unknown as { bubbleLog: [number, boolean, string][] }).bubbleLog);
        const from = log.map((e) => e[1] && e[2] === text).lastIndexOf(true);
        const hidden = log.slice(from).find((e) => !e[1]);
        return hidden![0] - log[from][0];
      };
      const bubble = page.locator("#bubble");
      const markup = '<img src=x onerror="window.pwned=1"><b>hi</b>';
      await remote.command({ type: "say", text: markup, seconds: 0 });
      await page.waitForFunction(() => document.getElementById("bubble")!.dataset.show === "1");
      expect(await bubble.textContent()).toBe(markup);
      expect(await page.evaluate(() => document.getElementById("bubble")!.children.length)).toBe(0);
      const zero = await shownFor(markup);
      expect(zero).toBeGreaterThanOrEqual(950);
      expect(zero).toBeLessThan(1600);

      const entries = async () => (await page.evaluate(() => (window as unknown as { bubbleLog: unknown[] }).bubbleLog)).length;
      const before = await entries();
      await remote.command({ type: "say", text: "   \n  " });
      await page.waitForTimeout(300);
      expect(await entries()).toBe(before);

      await remote.command({ type: "say", text: "first", seconds: 10 });
      await remote.command({ type: "say", text: "second", seconds: 1 });
      const second = await shownFor("second");
      expect(second).toBeGreaterThanOrEqual(950);
      expect(second).toBeLessThan(1600);

      await remote.command({ type: "say", text: "long one", seconds: 100 });
      const long = await shownFor("long one");
      expect(long).toBeGreaterThanOrEqual(14_950);
      expect(long).toBeLessThan(15_600);
      expect(await page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
    } finally {
      await context.close();
    }
  }, 60_000);
});

describe("preview input", () => {
  test("keys typed into the page move the hands and light the keys", async () => {
    const { context, page } = await openAvatar(h, { character: "vask.miso", eyesFollowMouse: false });
    try {
      await waitReady(page);
      expect(await page.locator("#controls").isVisible()).toBe(false);
      const board: [number, number, number, number] = [60, 330, 340, 130];
      // At rest once two pictures a moment apart barely differ on the keyboard.
      let idleA: Buffer = Buffer.alloc(0);
      let noise = 0;
      await vi.waitFor(
        async () => {
          idleA = await page.screenshot({ path: `${SHOTS}/idle.png` });
          await page.waitForTimeout(300);
          noise = await differingPixels(page, idleA, await page.screenshot(), board);
          expect(noise).toBeLessThan(200);
        },
        { timeout: 20_000, interval: 50 },
      );
      await page.keyboard.down("KeyQ");
      await page.keyboard.down("KeyP");
      const typed = async (path?: string) => differingPixels(page, idleA, await page.screenshot({ path }), board);
      await expect.poll(() => typed(`${SHOTS}/typing-q-p.png`)).toBeGreaterThan(Math.max(400, 10 * noise + 100));
      const moved = await typed();
      await page.keyboard.up("KeyQ");
      await page.keyboard.up("KeyP");
      // Both hands home again after the linger time.
      await expect.poll(() => typed(`${SHOTS}/after.png`)).toBeLessThan(moved / 4);
    } finally {
      await context.close();
    }
  });
});

describe("3D characters and designs", () => {
  test("a 3D character draws with its own renderer and starts no PixiJS stage; a preview ignores saved looks, changes in place", async () => {
    const { context, page, remote, errors } = await openAvatar(
      h,
      { character: "vask.miso3d", language: "en", looks: { "my.pip": { colors: { fur: "#000000" }, slots: {} } } },
      async (ctx) => {
        await ctx.addInitScript(() => {
          // Frames drawn per renderer, told apart by the 3D canvas's data attribute.
          const counts = { pixi: 0, three: 0 };
          const clear = WebGL2RenderingContext.prototype.clear;
          WebGL2RenderingContext.prototype.clear = function (this: WebGL2RenderingContext, mask: number) {
            counts[(this.canvas as HTMLCanvasElement).dataset?.stage === "3d" ? "three" : "pixi"]++;
            return clear.call(this, mask);
          };
          (window as unknown as { clears: typeof counts }).clears = counts;
        });
      },
    );
    const clears = () => page.evaluate(() => ({ ...(window as unknown as { clears: { pixi: number; three: number } }).clears }));
    const canvases = () =>
      page.evaluate(() => [...document.querySelectorAll("#stage canvas")].map((c) => `${(c as HTMLCanvasElement).dataset.stage ?? "pixi"} ${(c as HTMLCanvasElement).style.display}`));
    try {
      await waitReady(page, 60_000);
      const shown = await remote.waitReport(0, isFrom("vask.miso3d"));
      expect([shown.error, shown.params.length]).toEqual([null, 45]);
      expect(await canvases()).toEqual(["3d block"]);
      const a = await clears();
      await expect.poll(async () => (await clears()).three).toBeGreaterThan(a.three + 20); // a while of 3D frames
      expect((await clears()).pixi).toBe(a.pixi);

      let before = (await remote.reports()).length;
      await remote.command({ type: "design", spec: { name: "Pip", ears: "bunny", colors: { fur: "#112233" } }, save: false });
      const preview = await remote.waitReport(before, isFrom("my.pip"), 60_000);
      expect([preview.error, preview.palette.find((p) => p.key === "fur")?.value]).toEqual([null, "#112233"]);
      expect(await canvases()).toEqual(["3d block"]);

      // A change of colour, headwear or name is shown on the model on screen; a change of shape on a
      // new model that takes over the renderer (and so the canvas).
      await page.evaluate(() => ((document.querySelector("#stage canvas") as HTMLCanvasElement).dataset.first = "1"));
      const firstCanvas = () => page.evaluate(() => [...document.querySelectorAll("#stage canvas")].map((c) => (c as HTMLCanvasElement).dataset.first ?? "new"));
      // A character put on the stage marks the time; one changed in place does not.
      const mounts = () => page.evaluate(() => performance.getEntriesByName("avatar:shown")[0]?.startTime ?? 0);
      const changes: [Record<string, unknown>, string, boolean][] = [
        [{ name: "Pip", ears: "bunny", colors: { fur: "#445566" }, headwear: "crown" }, "my.pip", false],
        [{ name: "Pippa", ears: "bunny", colors: { fur: "#445566" }, headwear: "crown" }, "my.pippa", false],
        [{ name: "Pip", ears: "cat", colors: { fur: "#445566" }, headwear: "crown" }, "my.pip", true],
      ];
      for (const [spec, id, mounted] of changes) {
        before = (await remote.reports()).length;
        const mountsBefore = await mounts();
        await remote.command({ type: "design", spec, save: false });
        const changed = await remote.waitReport(before, isFrom(id), 60_000);
        expect([changed.error, changed.palette[0].value, changed.slots[0].value], JSON.stringify(spec)).toEqual([null, "#445566", "crown"]);
        expect([(await mounts()) !== mountsBefore, await firstCanvas()], JSON.stringify(spec)).toEqual([mounted, ["1"]]);
      }

      before = (await remote.reports()).length;
      await remote.command({ type: "design", spec: { name: "Pip" }, save: true });
      const saved = await remote.waitReport(before, (r) => r.error !== null, 60_000);
      expect([saved.character?.id, saved.error]).toEqual(["my.pip", '"import_character" needs the desktop app.']);

      // A preview changed in place is still a preview: closing the settings brings the chosen character back.
      before = (await remote.reports()).length;
      await remote.command({ type: "design", spec: { name: "Pip", ears: "cat", colors: { fur: "#778899" } }, save: false });
      expect((await remote.waitReport(before, isFrom("my.pip"), 60_000)).palette[0].value).toBe("#778899");
      before = (await remote.reports()).length;
      await remote.emit("vask://settings-closed");
      expect((await remote.waitReport(before, isFrom("vask.miso3d"))).error).toBeNull();

      before = (await remote.reports()).length;
      await remote.configure({ character: "vask.bolt", language: "en" });
      await remote.waitReport(before, isFrom("vask.bolt"));
      expect(await canvases()).toEqual(["pixi block"]);
      const c = await clears();
      await expect.poll(async () => (await clears()).pixi).toBeGreaterThan(c.pixi);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
