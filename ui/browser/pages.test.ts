import { afterAll, beforeAll, expect, test } from "vitest";
import { startHarness, type Harness } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

// Each page marks its root element once its entry script has run: the avatar page when its stage is
// ready, the tracker once its ticks run, the settings placeholder with its name.
test.each([
  ["/index.html", "ready", "1"],
  ["/settings.html", "page", "settings"],
  ["/tracker.html", "ready", "1"],
])("page %s runs its entry script", async (path, key, value) => {
  const page = await h.open(path);
  await page.waitForFunction(([k, v]) => document.documentElement.dataset[k] === v, [key, value]);
  expect(await page.title()).toContain("Vellora");
  await page.close();
});
