// Renders every design preset, the built-in 3D characters and designs that together wear every
// option, through three + three-vrm in Chromium: front and back, and close-ups of the face's
// expressions. The pictures land in <build>/design-shots/ to be looked at; the checks here catch
// blank pictures and expressions that change nothing.
import { afterAll, beforeAll, expect, test } from "vitest";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { startHarness, type Harness } from "./harness";
import type { Shot } from "./pages/designs";
import { DESIGN_PRESETS } from "../src/design-build";
import { BUILTIN_MODELS } from "../src/design-build/builtin-models";
import { EVERY_OPTION } from "../src/design-build/edge-designs.fixture";

const SHOTS = join(process.env.BUILD_DIR ?? resolve(__dirname, "../../build"), "design-shots");
const SIZE = 360;
let h: Harness;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  h = await startHarness();
  mkdirSync(SHOTS, { recursive: true });
  page = await h.browser.newPage({ viewport: { width: SIZE, height: SIZE } });
  page.on("pageerror", (e) => errors.push(String(e)));
  for (let attempt = 1; ; attempt++) {
    await page.goto(`${h.baseUrl}/browser/pages/designs.html`);
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 60_000 });
      break;
    } catch (e) {
      if (attempt === 4) throw e;
    }
  }
}, 300_000);
afterAll(async () => {
  await h?.close();
});

async function shoot(name: string, shot: Shot): Promise<Buffer> {
  const url = await page.evaluate(([s, size]) => window.designShots.render(s, size), [shot, SIZE] as const);
  const png = Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
  writeFileSync(join(SHOTS, `${name}.png`), png);
  return png;
}

/** Alpha of the picture at points given as fractions of its size. */
async function alphaAt(png: Buffer, points: [number, number][]): Promise<number[]> {
  return page.evaluate(
    async ([b64, pts, size]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = c.height = size;
      const ctx = c.getContext("2d")!;
      ctx.drawImage(img, 0, 0);
      return pts.map(([x, y]) => ctx.getImageData(Math.round(x * size), Math.round(y * size), 1, 1).data[3]);
    },
    [png.toString("base64"), points, SIZE] as const,
  );
}

const sources: [string, { spec?: unknown; url?: string }][] = [
  ...DESIGN_PRESETS.map((p): [string, { spec: unknown }] => [`preset-${p.id}`, { spec: p.spec }]),
  ...BUILTIN_MODELS.map((m): [string, { url: string }] => [m.id, { url: `/characters/${m.file}` }]),
  ...EVERY_OPTION.map((spec, i): [string, { spec: unknown }] => [`options-${i + 1}`, { spec }]),
];

test.each(sources)("%s: front, side and back", async (name, source) => {
  errors.length = 0;
  const expressions = await page.evaluate((s) => window.designShots.load(s), source);
  expect(expressions).toContain("blink");
  const front = await shoot(`${name}-front`, { yaw: 0, framing: "full" });
  await shoot(`${name}-side`, { yaw: 90, framing: "full" });
  await shoot(`${name}-back`, { yaw: 160, framing: "full" });
  // The body fills the middle, the corners stay clear.
  expect(await alphaAt(front, [[0.5, 0.5], [0.5, 0.3], [0.02, 0.02], [0.98, 0.98]])).toEqual([255, 255, 0, 0]);
  expect(errors).toEqual([]);
}, 120_000);

test("the default design's face shows each expression differently", async () => {
  await page.evaluate((s) => window.designShots.load(s), { spec: DESIGN_PRESETS[0].spec });
  const faces = ["neutral", "blink", "blinkLeft", "happy", "angry", "sad", "relaxed", "surprised", "aa", "ou", "ee", "lookLeft", "lookUp", "browUp", "blush"];
  const pictures = new Map<string, string>();
  for (const e of faces) {
    const png = await shoot(`face-${e}`, { yaw: 0, framing: "face", expressions: e === "neutral" ? {} : { [e]: 1 } });
    pictures.set(e, png.toString("base64"));
  }
  expect(new Set(pictures.values()).size).toBe(faces.length);
  expect(errors).toEqual([]);
}, 120_000);
