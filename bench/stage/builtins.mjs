// Loading the built-in 2D characters, this tree against a reference revision, in the same run:
//   cd ui && node ../bench/stage/builtins.mjs [--reference REV] [--rounds 9] [--loads 200] [--shows 20]
// Two measures: loadPackage alone (unpacking, the documents, the schema, the picture checks) in Node
// through Vite's module loader, and showing a character in Debian's Chromium (loadPackage, building
// the rig and its view, drawing every part; draw-builtins.html). The reference's sources are taken
// from git (default: where this branch left main). Each round measures each package with both trees,
// in alternating order, and takes the median of `loads` loads or `shows` showings; the ratio
// this/reference is taken round by round, so a machine whose load changes between rounds still
// compares fairly. Prints min/median/max of the ratios and of this tree's medians.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { arg, launchChromium, moduleLoader, pagesAt, servePages } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");

const git = (...args) => execFileSync("git", args, { cwd: ui, encoding: "utf8" }).trim();
const REFERENCE = arg("--reference", git("merge-base", "HEAD", "main"));
const ROUNDS = Number(arg("--rounds", "9"));
const LOADS = Number(arg("--loads", "200"));
const SHOWS = Number(arg("--shows", "20"));

// The reference tree: its ui/ from git, with this tree's installed modules.
const { folder: work, root: referenceRoot } = pagesAt(ui, REFERENCE);

async function loader(root) {
  const server = await moduleLoader(ui, root);
  const { loadPackage } = await server.ssrLoadModule("/src/package/package.ts");
  return { loadPackage, close: () => server.close() };
}

const trees = { this: await loader(ui), reference: await loader(referenceRoot) };
const folder = join(ui, "public/characters");
const packages = readdirSync(folder)
  .filter((f) => f.endsWith(".vask"))
  .map((f) => ({ name: f.replace(/\.vask$/, ""), bytes: new Uint8Array(readFileSync(join(folder, f))) }));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** The median time of one load, in milliseconds, after a few unmeasured ones. */
function medianLoad(loadPackage, bytes) {
  for (let i = 0; i < 10; i++) loadPackage(bytes);
  const times = [];
  for (let i = 0; i < LOADS; i++) {
    const start = performance.now();
    loadPackage(bytes);
    times.push(performance.now() - start);
  }
  return median(times);
}

const fmt = (values, digits, unit = "") => {
  const sorted = [...values].sort((a, b) => a - b);
  return `${sorted[0].toFixed(digits)}/${median(sorted).toFixed(digits)}/${sorted.at(-1).toFixed(digits)}${unit}`;
};

/** Runs `measure(tree, package)` round by round for both trees and prints the ratios. */
async function compare(title, measure) {
  console.log(`${title}: this tree against ${REFERENCE.slice(0, 10)}, ${ROUNDS} rounds`);
  const ratios = new Map(packages.map((p) => [p.name, []]));
  const own = new Map(packages.map((p) => [p.name, []]));
  for (let round = 0; round < ROUNDS; round++) {
    for (const p of packages) {
      const t = {};
      for (const tree of round % 2 ? ["reference", "this"] : ["this", "reference"]) t[tree] = await measure(tree, p);
      ratios.get(p.name).push(t.this / t.reference);
      own.get(p.name).push(t.this);
    }
  }
  console.log("package      ratio this/reference (min/median/max)   this tree's median (min/median/max)");
  for (const p of packages) console.log(`${p.name.padEnd(12)} ${fmt(ratios.get(p.name), 2).padEnd(38)} ${fmt(own.get(p.name), 2, " ms")}`);
  console.log(`all          ${fmt([...ratios.values()].flat(), 2)}`);
}

await compare(`loadPackage of the built-in 2D characters, ${LOADS} loads`, (tree, p) => medianLoad(trees[tree].loadPackage, p.bytes));

// Showing them in Chromium: one page per tree, served by one Vite server over this tree.
const { server, base } = await servePages(ui, {
  root: ui,
  configFile: join(ui, "vite.config.ts"),
  logLevel: "error",
  cacheDir: mkdtempSync(join(tmpdir(), "vellora-bench-vite-")),
  optimizeDeps: { include: ["pixi.js", "pixi.js/unsafe-eval", "fflate", "zod"], noDiscovery: true },
  server: { fs: { allow: [resolve(ui, ".."), work] } },
});
const browser = await launchChromium(ui);
const page = {};
const roots = { this: ui, reference: referenceRoot };
for (const tree of ["this", "reference"]) {
  page[tree] = await browser.newPage();
  await page[tree].goto(`${base}/@fs${resolve(ui, "../bench/stage/draw-builtins.html")}?tree=${encodeURIComponent(roots[tree])}`);
  await page[tree].waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 120_000 });
}
await compare(`showing the built-in 2D characters in Chromium at 1 pixel per unit, ${SHOWS} showings`, (tree, p) =>
  page[tree].evaluate(([url, shows]) => window.showBuiltIn(url, 1, shows), [`${base}/characters/${p.name}.vask`, SHOWS]),
);
await browser.close();
await server.close();

for (const tree of Object.values(trees)) await tree.close();
rmSync(work, { recursive: true, force: true });
