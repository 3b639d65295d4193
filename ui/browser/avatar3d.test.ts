// Draws 3D characters with WebGL in Chromium through the real avatar3d module: a VRM 1.0 and a
// VRM 0.x model of the project's own fixture writer at their desk, typing. The pictures land in
// <build>/avatar3d-shots/ to be looked at; the checks catch blank pictures, a missing desk or
// hands that do not move.
import { afterAll, beforeAll, expect, test } from "vitest";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { waitReady } from "./avatar-page";
import { startHarness, type Harness } from "./harness";
import type { Pose3D } from "./pages/avatar3d";
import { writeVrm } from "../src/avatar3d/__fixtures__/vrm-writer";

const SHOTS = join(process.env.BUILD_DIR ?? resolve(__dirname, "../../build"), "avatar3d-shots");
const SIZE = 320;
let h: Harness;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  h = await startHarness();
  mkdirSync(SHOTS, { recursive: true });
  page = await h.browser.newPage({ viewport: { width: SIZE, height: SIZE } });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`${h.baseUrl}/browser/pages/avatar3d.html`);
  await waitReady(page, 60_000);
}, 300_000);
afterAll(async () => {
  await h?.close();
});

/** Draws a model and returns the picture's RGBA pixels. */
async function picture(bytes: Uint8Array, pose: Pose3D, file: string): Promise<Uint8ClampedArray> {
  await page.evaluate(([b, s, p]) => window.stage3d.show(b as number[], s as number, p as Pose3D), [Array.from(bytes), SIZE, pose] as const);
  await page.locator("canvas").screenshot({ path: join(SHOTS, file), omitBackground: true });
  const data = await page.evaluate(() => {
    const canvas = document.querySelector("canvas") as HTMLCanvasElement;
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const ctx = copy.getContext("2d") as CanvasRenderingContext2D;
    window.stage3d.current?.render();
    ctx.drawImage(canvas, 0, 0);
    return Array.from(ctx.getImageData(0, 0, copy.width, copy.height).data);
  });
  return new Uint8ClampedArray(data);
}

const opaque = (px: Uint8ClampedArray) => {
  let n = 0;
  for (let i = 3; i < px.length; i += 4) if (px[i] > 200) n++;
  return n / (px.length / 4);
};
const difference = (a: Uint8ClampedArray, b: Uint8ClampedArray) => {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 30) n++;
  return n / (a.length / 4);
};

test.each(["1.0", "0.x"] as const)("a VRM %s fixture at its desk, idle and typing", async (version) => {
  errors.length = 0;
  const bytes = writeVrm({ version, expressions: ["happy", "blink"] });
  const idle = await picture(bytes, { idle: 0.5 }, `fixture-${version}-idle.png`);
  const typing = await picture(bytes, { idle: 0.5, keys: ["KeyQ", "KeyP"] }, `fixture-${version}-keys.png`);
  // Desk, keyboard and character cover a good part of the picture, with the background clear.
  expect(opaque(idle)).toBeGreaterThan(0.2);
  expect(opaque(idle)).toBeLessThan(0.95);
  expect(difference(idle, typing)).toBeGreaterThan(0.002);
  expect(errors).toEqual([]);
});
