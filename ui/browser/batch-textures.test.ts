// How the avatar window draws to be cheap on software renderers must not change what is drawn: one
// texture per draw, and the parts' pictures shared on atlas pages. Each built-in character is drawn
// by the real rig, animators and desk props with and without each, and the pictures must match.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { differingPixels } from "./avatar-page";
import { startHarness, type Harness } from "./harness";
import type { Pose } from "./pages/characters";

const SIZE = 460;
const POSES: [string, Pose][] = [
  ["idle", { idle: 0.5 }],
  ["keys", { keys: ["KeyF", "KeyJ"] }],
  ["happy", { expression: "happy" }],
];
let h: Harness;

beforeAll(async () => {
  h = await startHarness();
}, 300_000);
afterAll(async () => {
  await h?.close();
});

async function shotsPage(query: string): Promise<Page> {
  const page = await h.browser.newPage({ viewport: { width: SIZE, height: SIZE } });
  for (let attempt = 1; ; attempt++) {
    await page.goto(`${h.baseUrl}/browser/pages/characters.html${query}`);
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 60_000 });
      return page;
    } catch (e) {
      if (attempt === 4) throw e;
    }
  }
}

async function shoot(page: Page, id: string, pose: Pose): Promise<Buffer> {
  await page.evaluate(([url, p]) => window.characterShots.render(url, 460, p), [`/characters/${id}.vask`, pose] as const);
  return page.locator("canvas").screenshot({ omitBackground: true });
}

test("characters look the same drawn with one texture per batch", async () => {
  const batched = await shotsPage("");
  const single = await shotsPage("?batch=one");
  for (const id of ["vask.miso", "vask.bolt", "vask.kuro"]) {
    for (const [name, pose] of POSES) {
      const before = await shoot(batched, id, pose);
      const after = await shoot(single, id, pose);
      // Antialiasing may round an edge pixel differently; a lost or swapped texture changes thousands.
      expect(await differingPixels(single, before, after, [0, 0, SIZE, SIZE]), `${id} ${name}`).toBeLessThan(20);
    }
  }
  // Not a comparison of two identical set-ups.
  expect(await batched.evaluate(() => window.characterShots.batchTextures())).toBeGreaterThan(1);
  expect(await single.evaluate(() => window.characterShots.batchTextures())).toBe(1);
}, 420_000);

test("characters look the same with their parts on one atlas page and each on a texture of its own", async () => {
  const atlas = await shotsPage("?batch=one");
  const separate = await shotsPage("?batch=one&atlas=none");
  // A motion turns parts, so their edges are read between texels.
  const poses: [string, Pose][] = [...POSES, ["waving", { motion: "wave", motionAt: 0.9 }]];
  for (const id of ["vask.miso", "vask.bolt", "vask.kuro"]) {
    for (const [name, pose] of poses) {
      const before = await shoot(separate, id, pose);
      const after = await shoot(atlas, id, pose);
      expect(await differingPixels(atlas, before, after, [0, 0, SIZE, SIZE]), `${id} ${name}`).toBeLessThan(20);
    }
    expect(await atlas.evaluate(() => window.characterShots.partSources()), id).toBe(1);
    expect(await separate.evaluate(() => window.characterShots.partSources()), id).toBeGreaterThan(10);
  }
}, 420_000);
