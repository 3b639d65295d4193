// Benchmark of the designer kit, run in Node through Vite's module loader:
//   cd ui && node ../bench/design/run.mjs [rounds]
// Prints min / median / max of: buildDesign for the default design and each preset, the three
// built-in models together, and a fixed reference workload (a million sine and cosine sums, the
// kind of arithmetic the kit does) measured in the same run, with each figure as a ratio to it.
// Also prints the GLB size of each built-in model.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { moduleLoader } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const server = await moduleLoader(ui);
const spec = await server.ssrLoadModule("/src/design-build/index.ts");
const kit = await server.ssrLoadModule("/src/design-build/kit.ts");
const builtins = await server.ssrLoadModule("/src/design-build/builtin-models.ts");
await server.close();

const rounds = Number(process.argv[2] ?? 30);

function reference() {
  let sum = 0;
  for (let i = 0; i < 1e6; i++) sum += Math.sin(i * 1e-3) * Math.cos(i * 7e-4);
  return sum;
}

function measure(run) {
  for (let i = 0; i < 3; i++) run(); // warm up the compiler
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { min: times[0], median: times[Math.floor(times.length / 2)], max: times.at(-1) };
}

const ref = measure(reference);
const rows = [["reference (1e6 sin·cos)", ref]];
rows.push(["buildDesign DEFAULT_DESIGN", measure(() => kit.buildDesign(spec.DEFAULT_DESIGN, "My character"))]);
for (const preset of spec.DESIGN_PRESETS.slice(1)) rows.push([`buildDesign preset ${preset.id}`, measure(() => kit.buildDesign(preset.spec, preset.label))]);
rows.push(["three built-in models", measure(() => builtins.BUILTIN_MODELS.map((m) => builtins.buildBuiltinModel(m)))]);

const ms = (x) => x.toFixed(1).padStart(7);
console.log(`${rounds} rounds; times in ms; ratio = median / reference median`);
console.log(`${"case".padEnd(30)}     min  median     max  ratio`);
for (const [name, t] of rows) console.log(`${name.padEnd(30)} ${ms(t.min)} ${ms(t.median)} ${ms(t.max)} ${(t.median / ref.median).toFixed(2).padStart(6)}`);
for (const model of builtins.BUILTIN_MODELS) console.log(`${model.file}: ${builtins.buildBuiltinModel(model).length} bytes`);
