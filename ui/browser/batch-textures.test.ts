// One texture per draw (how the avatar window draws, cheap on software renderers) must not change
// what is drawn: each built-in character is drawn by the real rig, animators and desk props with
// PixiJS's own batching and with one texture per batch, and the pictures must match.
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

test("characters look the same drawn with one texture per batch", async () => {
  const batched = await shotsPage("");
  const single = await shotsPage("?batch=one");
  const shoot = async (page: Page, id: string, pose: Pose) => {
    await page.evaluate(([url, p]) => window.characterShots.render(url, 460, p), [`/characters/${id}.vask`, pose] as const);
    return page.locator("canvas").screenshot({ omitBackground: true });
  };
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
