// Renders each built-in 2D character in Chromium through the real rig, mixer and animators: idle,
// with each expression, and with both hands on the keyboard. The pictures land in
// <build>/character-shots/ to be looked at; the checks here catch blank, broken or unchanged pictures.
import { afterAll, beforeAll, expect, test } from "vitest";
import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { startHarness, type Harness } from "./harness";
import type { Pose } from "./pages/characters";
import { keyPoint } from "./pages/character-puppet";
import { loadPackage } from "../src/stage";

const SHOTS = join(process.env.BUILD_DIR ?? resolve(__dirname, "../../build"), "character-shots");
const SIZE = 460;
const EXPRESSIONS = ["happy", "sad", "angry", "surprised", "shy", "nervous", "sleepy"];
let h: Harness;

beforeAll(async () => {
  h = await startHarness();
  mkdirSync(SHOTS, { recursive: true });
}, 300_000);
afterAll(async () => {
  await h?.close();
});

test.each(["vask.miso", "vask.bolt", "vask.kuro"])("%s: idle, expressions and hands on the keys", async (id) => {
  const page = await h.browser.newPage({ viewport: { width: SIZE, height: SIZE } });
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  // The first visit waits for Vite to pre-bundle PixiJS and zod; without hot reload a page does not
  // follow a re-optimisation on a cold cache, so it is loaded again until it comes up.
  for (let attempt = 1; ; attempt++) {
    await page.goto(`${h.baseUrl}/browser/pages/characters.html`);
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 60_000 });
      break;
    } catch (e) {
      if (attempt === 4) throw e;
    }
  }
  errors.length = 0;

  const shoot = async (name: string, pose: Pose) => {
    await page.evaluate(([url, p]) => window.characterShots.render(url, 460, p), [`/characters/${id}.vask`, pose] as const);
    return page.locator("canvas").screenshot({ path: join(SHOTS, `${id}-${name}.png`), omitBackground: true });
  };
  const idle = await shoot("idle", { idle: 0.5 });
  const keys = await shoot("keys", { keys: ["KeyF", "KeyJ"] });
  const faces = new Map<string, Buffer>();
  for (const e of EXPRESSIONS) faces.set(e, await shoot(`expr-${e}`, { expression: e }));

  // Every expression gives its own picture, different from idle and from the others.
  const all = [idle, ...faces.values()].map((b) => b.toString("base64"));
  expect(new Set(all).size).toBe(all.length);

  // Both paws sit on their keys: the pixels there are opaque, and the picture has a transparent background.
  const rig = loadPackage(new Uint8Array(readFileSync(resolve(__dirname, `../public/characters/${id}.vask`)))).rig;
  const scale = SIZE / rig.canvas.width;
  const probes = [keyPoint(rig.scene, "KeyF", true), keyPoint(rig.scene, "KeyJ", true)].map(([x, y]) => [Math.round(x * scale), Math.round((y + 16) * scale)]);
  probes.push([4, 4]);
  const alpha = await page.evaluate(
    async ([b64, points]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext("2d")!;
      ctx.drawImage(img, 0, 0);
      return points.map(([x, y]) => ctx.getImageData(x, y, 1, 1).data[3]);
    },
    [keys.toString("base64"), probes] as const,
  );
  expect(alpha).toEqual([255, 255, 0]);
  expect(errors).toEqual([]);
  await page.close();
}, 420_000);
