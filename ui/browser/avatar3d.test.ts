// Draws 3D characters with WebGL in Chromium through the real avatar3d module: a VRM 1.0 and a
// VRM 0.x model of the project's own fixture writer at their desk, typing, and the built-in
// characters as their thumbnails. The pictures land in <build>/avatar3d-shots/ to be looked at; the
// checks catch blank pictures, a missing desk, hands that do not move and stale thumbnails.
import { afterAll, beforeAll, expect, test } from "vitest";
import { mkdirSync, writeFileSync } from "node:fs";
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

/** Draws a model, keeps the picture in the shots folder and returns it as a data URL. */
async function picture(bytes: Uint8Array, pose: Pose3D, file: string): Promise<string> {
  const url = await page.evaluate(async ([b, s, p]) => {
    await window.stage3d.show(b as number[], s as number, p as Pose3D);
    return window.stage3d.snapshot();
  }, [Array.from(bytes), SIZE, pose] as const);
  writeFileSync(join(SHOTS, file), Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
  return url;
}

const coverage = (url: string) => page.evaluate((u) => window.stage3d.coverage(u), url);
const difference = (a: string, b: string) => page.evaluate(([x, y]) => window.stage3d.difference(x, y), [a, b] as const);

test.each(["1.0", "0.x"] as const)("a VRM %s fixture at its desk, idle and typing", async (version) => {
  errors.length = 0;
  const bytes = writeVrm({ version, expressions: ["happy", "blink"] });
  const idle = await picture(bytes, { idle: 0.5 }, `fixture-${version}-idle.png`);
  const typing = await picture(bytes, { idle: 0.5, keys: ["KeyQ", "KeyP"] }, `fixture-${version}-keys.png`);
  // Desk, keyboard and character cover a good part of the picture, with the background clear.
  const covered = await coverage(idle);
  expect(covered).toBeGreaterThan(0.2);
  expect(covered).toBeLessThan(0.95);
  expect(await difference(idle, typing)).toBeGreaterThan(0.002);
  expect(errors).toEqual([]);
});

// The thumbnails are committed so that building the program needs no browser; this catches a
// thumbnail that no longer shows what the character code and the built-in model draw.
test.each(["vask.miso3d", "vask.mochi", "vask.sumi"])("%s: the committed thumbnail matches a fresh picture", async (id) => {
  errors.length = 0;
  const fresh = await page.evaluate((url) => window.stage3d.thumbnail(url), `/characters/${id}.vrm`);
  writeFileSync(join(SHOTS, `${id}-thumbnail.png`), Buffer.from(fresh.slice(fresh.indexOf(",") + 1), "base64"));
  const differing = await difference(fresh, `/thumbs/${id}.png`);
  expect(differing, "run node tools/characters/render3d.mjs thumbs").toBeLessThan(0.005);
  expect(errors).toEqual([]);
});

// The design preview shows a change of colours or of what is worn on the model already shown, and a
// change of shape on a new model that takes over the renderer and desk; either must draw what the
// design shown afresh draws, and that what the design drew before (ui/browser/fixtures).
const DESIGN = { name: "Pip", ears: "cat", headwear: "crown", colors: { fur: "#f08a3c", outfit: "#4f6bd8" } };
const RESTYLED = { ...DESIGN, name: "Bo", headwear: "halo", eyewear: "shades", neckwear: "scarf", colors: { fur: "#6a4fd8", outfit: "#2f9e5b", extra: "#ffd166" } };
const RESHAPED = { ...RESTYLED, ears: "bunny", shape: { head: 1.12, body: 0.9 } };

test("a design preview changed in place or rebuilt draws as the design shown afresh, and as before", async () => {
  errors.length = 0;
  const shot = async (file: string) => {
    const url = await page.evaluate(() => window.stage3d.snapshot());
    writeFileSync(join(SHOTS, file), Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
    return url;
  };
  const pose = { idle: 0.5 };
  await page.evaluate(([d, s, p]) => window.stage3d.design(d, s, p), [DESIGN, SIZE, pose] as const);
  await page.evaluate((d) => window.stage3d.restyle(d), RESTYLED);
  const restyled = await shot("design-restyled.png");
  await page.evaluate(([d, s, p]) => window.stage3d.rebuild(d, s, p), [RESHAPED, SIZE, pose] as const);
  const rebuilt = await shot("design-rebuilt.png");

  for (const [design, changed, name] of [[RESTYLED, restyled, "restyled"], [RESHAPED, rebuilt, "reshaped"]] as const) {
    await page.evaluate(([d, s, p]) => window.stage3d.design(d, s, p), [design, SIZE, pose] as const);
    const afresh = await shot(`design-${name}-afresh.png`);
    expect(await difference(changed, afresh), name).toBeLessThan(0.005);
    expect(await difference(afresh, `/browser/fixtures/design-${name}.png`), name).toBeLessThan(0.005);
  }
  expect(errors).toEqual([]);
});

