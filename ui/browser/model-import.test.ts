// Importing a large VRM model on the character page in Chromium: its check runs off the page's thread,
// so the page goes on answering while a JSON chunk of 30 MB is read.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { glb, readGlb } from "../src/avatar3d/__fixtures__/vrm-writer";
import { startHarness, type Harness } from "./harness";
import { calls, openSettings } from "./settings-page";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

/** The longest a task may hold the page's thread while a model is checked. */
const LONGEST_TASK_MS = 100;

test("a model whose JSON chunk is near the 32 MiB limit is checked while the page keeps answering", async () => {
  const kit = new Uint8Array(await (await fetch(`${h.baseUrl}/characters/vask.mochi.vrm`)).arrayBuffer());
  const { json, body } = readGlb(kit);
  // 200,000 small records: seconds of parsing, within what the check allows.
  json.extras = { ...(json.extras as object), notes: Array.from({ length: 200_000 }, (_, i) => ({ line: `${i} ${"x".repeat(140)}` })) };
  const model = glb(json, body);
  expect(model.length).toBeGreaterThan(30 * 1024 * 1024);

  // A file on disk: the browser reads it itself, as it would a picked one.
  const folder = mkdtempSync(join(tmpdir(), "vellora-import-"));
  const file = join(folder, "Big.vrm");
  writeFileSync(file, model);
  const { context, page, errors } = await openSettings(h, { stored: { language: "en", character: "vask.kuro" } });
  try {
    await page.locator("nav.nav > button").getByText("Character", { exact: true }).click();
    await page.locator(".card").first().waitFor();
    await page.evaluate(() => {
      const w = window as unknown as { __tasks: { start: number; duration: number }[]; __imported?: number; __VELLORA_IPC__: { invoke: (...a: unknown[]) => unknown } };
      w.__tasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) w.__tasks.push({ start: entry.startTime, duration: entry.duration });
      }).observe({ type: "longtask" });
      const ipc = w.__VELLORA_IPC__;
      const invoke = ipc.invoke.bind(ipc);
      ipc.invoke = (command, ...rest) => {
        if (command === "import_character") w.__imported = performance.now();
        return invoke(command, ...rest);
      };
    });
    await page.locator('input[type="file"]').setInputFiles(file, { timeout: 60_000 });
    await expect.poll(() => page.evaluate(() => (window as unknown as { __imported?: number }).__imported ?? null), { timeout: 60_000 }).not.toBeNull();
    const held = await page.evaluate(() => {
      const w = window as unknown as { __tasks: { start: number; duration: number }[]; __imported: number };
      return w.__tasks.filter((task) => task.start < w.__imported).map((task) => Math.round(task.duration));
    });
    expect(held.filter((ms) => ms >= LONGEST_TASK_MS)).toEqual([]);
    const imported = (await calls(page)).find((c) => c.command === "import_character");
    expect(imported?.args.bytes).toBe(model.length);
    await expect.poll(() => page.locator('.card[aria-pressed="true"] .name').textContent()).toBe("Mochi");
    expect(errors).toEqual([]);
  } finally {
    await context.close();
    rmSync(folder, { recursive: true, force: true });
  }
}, 180_000);
