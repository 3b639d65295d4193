// Benchmark of loading 3D characters as the avatar window does (model check, glTF and VRM parse,
// trimming, building the character with a stand-in renderer, its first frame), against the code of
// an earlier commit measured in the same run:
//   cd ui && node --expose-gc ../bench/models/run.mjs [--base REV] [--rounds 15]
// The models are the three built-in 3D characters and 20 designer-kit designs at the extremes (every
// option, every proportion at its smallest or largest). Both trees load the same bytes, in turns,
// round after round. Prints min / median / max per model for each tree, and the ratio of medians
// (this tree over the base), then min / median / max of those ratios; the same for the check alone
// and for what the Character page does before importing a model (read its meta, check it). The
// check and the import are timed on the exported-model shapes of the tests too (ordinary, heavy).
import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { arg, moduleLoader, pagesAt, stats } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const repo = resolve(ui, "..");

const git = (...args) => execFileSync("git", ["-C", repo, ...args], { encoding: "utf8" }).trim();
const BASE = arg("--base", git("merge-base", "HEAD", "main"));
const ROUNDS = Number(arg("--rounds", "15"));

async function modules(root) {
  const server = await moduleLoader(ui, root);
  const load = async (path) => server.ssrLoadModule(path);
  const loaded = {
    stage: await load("/src/avatar3d/__fixtures__/stage.ts"),
    check: await load("/src/avatar3d/glb-check.ts"),
    kit: await load("/src/design-build/kit.ts"),
    design: await load("/src/design-build/design-model.ts"),
    builtins: await load("/src/design-build/builtin-models.ts"),
    importer: await load("/src/settings/pages/character/model-import.ts"),
    exported: await load("/src/avatar3d/__fixtures__/exported-model.ts"),
  };
  await server.close();
  return loaded;
}

const base = pagesAt(ui, BASE);
const trees = { base: await modules(base.root), this: await modules(ui) };

/** Twenty designs at the extremes: options in turn, each proportion at its smallest or largest. */
function extremeDesigns({ DESIGN_OPTIONS, DESIGN_SHAPE_RANGES, normalizeDesign }) {
  const choices = Object.keys(DESIGN_OPTIONS);
  const shapes = Object.entries(DESIGN_SHAPE_RANGES);
  return Array.from({ length: 20 }, (_, i) => {
    const spec = { name: `Extreme ${i + 1}`, cheekFluff: i % 2 === 0 };
    choices.forEach((key, k) => (spec[key] = DESIGN_OPTIONS[key][(i * (k + 1) + k) % DESIGN_OPTIONS[key].length]));
    spec.shape = Object.fromEntries(shapes.map(([key, [min, max]], k) => [key, ((i >> k) ^ (i >> (k + 3))) & 1 ? max : min]));
    return normalizeDesign(spec);
  });
}

const { kit, design, builtins, exported } = trees.this;
const models = [
  ...builtins.BUILTIN_MODELS.map((model) => [model.id, builtins.buildBuiltinModel(model)]),
  ...extremeDesigns(design).map((spec) => [spec.name, kit.buildDesign(spec, spec.name).bytes]),
];
/** Checked and imported only: their pictures are headers without pixels, which no decoder would read. */
const exports = [
  ["ordinary", exported.writeExportedModel(exported.ORDINARY)],
  ["heavy", exported.writeExportedModel(exported.HEAVY)],
];

// Garbage left by the previous load is collected before each measure, so that it weighs on neither tree.
const collect = globalThis.gc ?? (() => {});

async function timeLoad(tree, bytes) {
  collect();
  const start = performance.now();
  const { avatar } = await tree.stage.makeAvatar(bytes);
  avatar.render();
  const ms = performance.now() - start;
  avatar.dispose();
  return ms;
}

function timeCheck(tree, bytes) {
  collect();
  const start = performance.now();
  if (typeof tree.check.glbTotals(bytes) === "string") throw new Error("the check refused a model");
  return performance.now() - start;
}

function timeImport(tree, bytes) {
  collect();
  const start = performance.now();
  tree.importer.prepareModelImport("model.vrm", bytes);
  return performance.now() - start;
}

const f = (x) => x.toFixed(2).padStart(7);
const triple = (s) => `${f(s.min)} ${f(s.median)} ${f(s.max)}`;

/** Times each step on each model in both trees, in turns, round after round; prints the table of each step. */
async function compare(list, steps) {
  const times = Object.fromEntries(["base", "this"].map((t) => [t, Object.fromEntries(Object.keys(steps).map((step) => [step, list.map(() => [])]))]));
  // A first round warms the compilers and is not counted.
  for (let round = 0; round <= ROUNDS; round++) {
    const order = round % 2 === 0 ? ["base", "this"] : ["this", "base"];
    for (const [i, [, bytes]] of list.entries())
      for (const name of order)
        for (const [step, time] of Object.entries(steps)) {
          const ms = await time(trees[name], bytes);
          if (round > 0) times[name][step][i].push(ms);
        }
  }
  for (const what of Object.keys(steps)) {
    console.log(`\n${what} (ms, ${ROUNDS} rounds), base ${BASE.slice(0, 10)} against this tree: min median max each, ratio of medians`);
    const ratios = [];
    for (const [i, [name]] of list.entries()) {
      const b = stats(times.base[what][i]);
      const t = stats(times.this[what][i]);
      ratios.push(t.median / b.median);
      console.log(`${name.padEnd(14)} base ${triple(b)}  this ${triple(t)}  ×${(t.median / b.median).toFixed(2)}`);
    }
    const r = stats(ratios);
    console.log(`${what} ratio over ${list.length} models: min ×${r.min.toFixed(2)}, median ×${r.median.toFixed(2)}, max ×${r.max.toFixed(2)}`);
  }
}

try {
  await compare(models, { load: timeLoad, check: timeCheck, import: timeImport });
  await compare(exports, { check: timeCheck, import: timeImport });
} finally {
  rmSync(base.folder, { recursive: true, force: true });
}
