// Benchmark of the avatar window page in headless Chromium (Debian's chromium via playwright-core,
// pages served by Vite's dev server):
//   cd ui && node ../bench/avatar/run.mjs [--characters vask.miso3d,vask.miso] [--rounds 3] [--minutes 10]
// For each character in turn, round after round (so that a noisy machine weighs on all alike), prints
// the main-thread script time per frame (Chrome's ScriptDuration over the frames drawn) while idle and
// while typing 10 keys a second, and the time from opening the page until the character is shown;
// then min/median/max per character and the ratio of each median to the last character's. With
// --minutes above 0 it then types on with the first character and prints the JS heap after forced
// garbage collections once a minute.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { arg, launchChromium, servePages, stats } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");

const CHARACTERS = arg("--characters", "vask.miso").split(",");
const ROUNDS = Number(arg("--rounds", "1"));
const MINUTES = Number(arg("--minutes", "0"));
const WINDOW_SECONDS = 10;

const { server, base } = await servePages(ui, {
  root: ui,
  configFile: join(ui, "vite.config.ts"),
  logLevel: "error",
  cacheDir: mkdtempSync(join(tmpdir(), "vellora-bench-vite-")),
  optimizeDeps: {
    entries: ["index.html"],
    include: ["pixi.js", "pixi.js/unsafe-eval", "fflate", "zod", "three", "three/examples/jsm/loaders/GLTFLoader.js", "@pixiv/three-vrm"],
    noDiscovery: true,
  },
});
const browser = await launchChromium(ui);

/** Opens the avatar page showing `character`; resolves with the page and the milliseconds until it showed. */
async function open(character) {
  const context = await browser.newContext({ viewport: { width: 460, height: 460 } });
  await context.addInitScript((id) => {
    localStorage.setItem("vask.config", JSON.stringify({ character: id, speech: { enabled: false } }));
    window.__frames = 0;
    const count = () => {
      window.__frames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  }, character);
  const page = await context.newPage();
  for (let attempt = 1; ; attempt++) {
    const began = Date.now();
    await page.goto(base + "/");
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 60_000, polling: 10 });
      const shown = Date.now() - began;
      const error = await page.evaluate(() => document.body.textContent?.includes("could not") ?? false);
      if (error) throw new Error(`${character} did not start`);
      return { context, page, shown };
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
}

async function probe(context, page) {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const metrics = async () => {
    const { metrics: list } = await cdp.send("Performance.getMetrics");
    const m = Object.fromEntries(list.map((x) => [x.name, x.value]));
    return { script: m.ScriptDuration, task: m.TaskDuration, heap: m.JSHeapUsedSize, frames: await page.evaluate(() => window.__frames) };
  };
  return {
    async measure(label) {
      const a = await metrics();
      await page.waitForTimeout(WINDOW_SECONDS * 1000);
      const b = await metrics();
      const frames = b.frames - a.frames;
      const script = ((b.script - a.script) * 1000) / frames;
      const task = ((b.task - a.task) * 1000) / frames;
      console.log(`  ${label}: ${(frames / WINDOW_SECONDS).toFixed(1)} frames/s, script ${script.toFixed(3)} ms/frame, all main-thread tasks ${task.toFixed(3)} ms/frame`);
      return script;
    },
    async heapAfterGc() {
      await cdp.send("HeapProfiler.collectGarbage");
      await cdp.send("HeapProfiler.collectGarbage");
      return (await metrics()).heap / 1048576;
    },
  };
}

// 10 keys a second, each held 60 ms, dispatched in the page as the browser would.
const startTyping = (page) =>
  page.evaluate(() => {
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

const results = new Map(CHARACTERS.map((id) => [id, { idle: [], typing: [], shown: [] }]));
const format = ({ min, median, max }, digits) => `${min.toFixed(digits)}/${median.toFixed(digits)}/${max.toFixed(digits)}`;

try {
  for (let round = 1; round <= ROUNDS; round++) {
    for (const id of CHARACTERS) {
      console.log(`round ${round}, ${id}`);
      const { context, page, shown } = await open(id);
      console.log(`  shown after ${shown} ms`);
      const p = await probe(context, page);
      await page.waitForTimeout(3000);
      const r = results.get(id);
      r.shown.push(shown);
      r.idle.push(await p.measure("idle"));
      await startTyping(page);
      await page.waitForTimeout(2000);
      r.typing.push(await p.measure("typing 10 keys/s"));
      await context.close();
    }
  }
  const reference = results.get(CHARACTERS[CHARACTERS.length - 1]);
  console.log("\nmin/median/max per character (ratio of medians to the last one):");
  for (const [id, r] of results) {
    const line = ["idle", "typing", "shown"].map((k) => {
      const s = stats(r[k]);
      const ratio = s.median / stats(reference[k]).median;
      return `${k} ${format(s, k === "shown" ? 0 : 3)} ${k === "shown" ? "ms" : "ms/frame"} (×${ratio.toFixed(2)})`;
    });
    console.log(`${id}: ${line.join(", ")}`);
  }

  if (MINUTES > 0) {
    const { context, page } = await open(CHARACTERS[0]);
    const p = await probe(context, page);
    await startTyping(page);
    await page.waitForTimeout(2000);
    console.log(`\nheap after GC at the start of typing: ${(await p.heapAfterGc()).toFixed(2)} MB`);
    const end = Date.now() + MINUTES * 60_000;
    for (let minute = 1; Date.now() < end; minute++) {
      await page.waitForTimeout(Math.min(60_000, end - Date.now()));
      console.log(`heap after GC, ${minute} min of typing (${await page.evaluate(() => window.__typed)} keys): ${(await p.heapAfterGc()).toFixed(2)} MB`);
    }
    await p.measure("typing 10 keys/s, at the end");
  }
} finally {
  await browser.close();
  await server.close();
}
