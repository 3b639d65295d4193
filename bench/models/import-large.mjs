// What the Character page's model check costs on a large model: the 30 MB model of the page test
// (a kit model with 200,000 notes in its JSON chunk), read and checked for import by this tree and by
// the page sources of an earlier commit, each in a fresh Node process of its own, as the check's
// worker runs it:
//   cd ui && node ../bench/models/import-large.mjs [--base REV] [--rounds 5]
// Prints min / median / max of the CPU time and of the memory the check added at its peak, for each
// tree, and the ratios of the medians.
import { execFileSync, fork } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { arg, moduleLoader, pagesAt, stats } from "../page_browser.mjs";
import { writeLargeModel } from "./large-model.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const git = (...args) => execFileSync("git", ["-C", resolve(ui, ".."), ...args], { encoding: "utf8" }).trim();
const BASE = arg("--base", git("merge-base", "HEAD", "main"));
const ROUNDS = Number(arg("--rounds", "5"));

if (process.argv[2] === "--child") {
  // One check in this process: load the tree's modules, then measure only the check.
  const [, , , root, file] = process.argv;
  const { readFileSync } = await import("node:fs");
  const server = await moduleLoader(ui, root);
  const { prepareModelImport } = await server.ssrLoadModule("/src/settings/pages/character/model-import.ts");
  await server.close();
  const bytes = new Uint8Array(readFileSync(file));
  const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(readFileSync("/proc/self/status", "utf8"))[1]);
  globalThis.gc?.();
  const before = kb("VmRSS");
  writeFileSync("/proc/self/clear_refs", "5");
  const start = process.cpuUsage();
  prepareModelImport("Big.vrm", bytes);
  const used = process.cpuUsage(start);
  process.send({ cpuMs: (used.user + used.system) / 1000, peakMb: (kb("VmHWM") - before) / 1024 });
  process.exit(0);
}

const { folder, file, bytes } = await writeLargeModel(ui);
console.log(`model: ${(bytes / 1e6).toFixed(1)} MB`);

const base = pagesAt(ui, BASE);
const roots = { base: base.root, this: ui };
const run = (root) =>
  new Promise((done, failed) => {
    const child = fork(fileURLToPath(import.meta.url), ["--child", root, file], { execArgv: ["--expose-gc"] });
    child.on("message", done);
    child.on("exit", (code) => code !== 0 && failed(new Error(`the check's process ended with ${code}`)));
  });
try {
  const results = { base: [], this: [] };
  for (let round = 0; round < ROUNDS; round++)
    for (const name of round % 2 === 0 ? ["base", "this"] : ["this", "base"]) results[name].push(await run(roots[name]));
  const f = (x) => x.toFixed(0).padStart(6);
  for (const what of ["cpuMs", "peakMb"]) {
    const line = Object.fromEntries(Object.entries(results).map(([name, list]) => [name, stats(list.map((r) => r[what]))]));
    const t = (s) => `${f(s.min)} ${f(s.median)} ${f(s.max)}`;
    console.log(`${what}: base ${BASE.slice(0, 10)} ${t(line.base)}  this ${t(line.this)}  ×${(line.this.median / line.base.median).toFixed(2)}`);
  }
} finally {
  rmSync(base.folder, { recursive: true, force: true });
  rmSync(folder, { recursive: true, force: true });
}
