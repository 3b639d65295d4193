// Benchmark of the avatar window page in headless Chromium (Debian's chromium via playwright-core,
// pages served by Vite's dev server):
//   cd ui && node ../bench/avatar/run.mjs [--minutes 10]
// Prints the main-thread script time per frame (Chrome's ScriptDuration over the frames drawn)
// while idle and while typing 10 keys a second, and the JS heap after forced garbage collections
// during the typing run.
import { createRequire } from "node:module";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const require = createRequire(join(ui, "package.json"));
const { createServer } = await import(pathToFileURL(require.resolve("vite")).href);
const playwright = await import(pathToFileURL(require.resolve("playwright-core")).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? Number(process.argv[i + 1]) : fallback;
};
const MINUTES = arg("--minutes", 10);
const WINDOW_SECONDS = 10;

const server = await createServer({
  root: ui,
  configFile: join(ui, "vite.config.ts"),
  logLevel: "error",
  cacheDir: mkdtempSync(join(tmpdir(), "vellora-bench-vite-")),
  optimizeDeps: { entries: ["index.html"], include: ["pixi.js", "pixi.js/unsafe-eval", "fflate", "zod"], noDiscovery: true },
  server: { host: "127.0.0.1", port: 0, hmr: false },
});
await server.listen();
const base = `http://127.0.0.1:${server.httpServer.address().port}`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking"],
});

try {
  const context = await browser.newContext({ viewport: { width: 460, height: 460 } });
  await context.addInitScript(() => {
    localStorage.setItem("vask.config", JSON.stringify({ character: "vask.miso", speech: { enabled: false } }));
    window.__frames = 0;
    const count = () => {
      window.__frames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const page = await context.newPage();
  for (let attempt = 1; ; attempt++) {
    await page.goto(base + "/");
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 60_000 });
      break;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const metrics = async () => {
    const { metrics: list } = await cdp.send("Performance.getMetrics");
    const m = Object.fromEntries(list.map((x) => [x.name, x.value]));
    return { script: m.ScriptDuration, task: m.TaskDuration, heap: m.JSHeapUsedSize, frames: await page.evaluate(() => window.__frames) };
  };
  const heapAfterGc = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    return (await metrics()).heap / 1048576;
  };
  const measure = async (label) => {
    const a = await metrics();
    await page.waitForTimeout(WINDOW_SECONDS * 1000);
    const b = await metrics();
    const frames = b.frames - a.frames;
    const perFrame = ((b.script - a.script) * 1000) / frames;
    const taskPerFrame = ((b.task - a.task) * 1000) / frames;
    console.log(`${label}: ${(frames / WINDOW_SECONDS).toFixed(1)} frames/s, script ${perFrame.toFixed(3)} ms/frame, all main-thread tasks ${taskPerFrame.toFixed(3)} ms/frame`);
  };

  await page.waitForTimeout(3000);
  await measure("idle");

  // 10 keys a second, each held 60 ms, dispatched in the page as the browser would.
  await page.evaluate(() => {
    const codes = "KeyQ KeyW KeyE KeyR KeyT KeyY KeyU KeyI KeyO KeyP KeyA KeyS KeyD KeyF KeyG KeyH KeyJ KeyK KeyL Space Enter Digit1 Digit5 Digit9".split(" ");
    let i = 0;
    window.__typed = 0;
    setInterval(() => {
      const code = codes[(i = (i * 7 + 3) % codes.length)];
      window.dispatchEvent(new KeyboardEvent("keydown", { code }));
      setTimeout(() => window.dispatchEvent(new KeyboardEvent("keyup", { code })), 60);
      window.__typed++;
    }, 100);
  });
  await page.waitForTimeout(2000);
  await measure("typing 10 keys/s");

  const start = await heapAfterGc();
  console.log(`heap after GC at the start of typing: ${start.toFixed(2)} MB`);
  const end = Date.now() + MINUTES * 60_000;
  for (let minute = 1; Date.now() < end; minute++) {
    await page.waitForTimeout(Math.min(60_000, end - Date.now()));
    console.log(`heap after GC, ${minute} min of typing (${await page.evaluate(() => window.__typed)} keys): ${(await heapAfterGc()).toFixed(2)} MB`);
  }
  await measure("typing 10 keys/s, at the end");
} finally {
  await browser.close();
  await server.close();
}
