import { afterAll, beforeAll, expect, test } from "vitest";
import { startHarness, type Harness } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

test.each([
  ["/index.html", "avatar"],
  ["/settings.html", "settings"],
  ["/tracker.html", "tracker"],
])("page %s runs its entry script", async (path, name) => {
  const page = await h.open(path);
  await page.waitForFunction((n) => document.documentElement.dataset.page === n, name);
  expect(await page.title()).toContain("Vellora");
  await page.close();
});
