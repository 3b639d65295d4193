// Benchmark of the 2D character stage core, run in Node through Vite's module loader:
//   node bench/stage/run.mjs
// Measures loadPackage on a 2 MB package, and one frame of animators + ParamMixer.apply +
// Rig.update for a rig at the package limits and for a typical character.
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";
import { moduleLoader } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const require = createRequire(join(ui, "package.json"));
const { zipSync } = await import(pathToFileURL(require.resolve("fflate")).href);

const server = await moduleLoader(ui);
const S = await server.ssrLoadModule("/src/stage/index.ts");

const STANDARD = Object.keys(S.STANDARD_PARAMS);

/** A rig document with the given counts; parts spread over the bones, bindings over params and parts. */
function makeRig({ params, bones, parts, bindings, grid, chains, physics, bendEvery }) {
  const p = STANDARD.map((id) => ({ id, min: S.STANDARD_PARAMS[id][0], max: S.STANDARD_PARAMS[id][1], default: S.STANDARD_PARAMS[id][2] }));
  for (let i = p.length; i < params; i++) p.push({ id: `p${i}`, min: -1, max: 1, default: 0 });
  const b = [{ id: "b0", pivot: [400, 400], tip: [400, 300] }];
  for (let i = 1; i < bones; i++) {
    const parent = i % 3 === 0 ? 0 : i - 1; // short chains off the root
    b.push({ id: `b${i}`, parent: `b${parent}`, pivot: [400 + (i % 17) * 5, 400 - (i % 13) * 6], tip: [440 + (i % 17) * 5, 400 - (i % 13) * 6] });
  }
  const parts_ = [];
  for (let i = 0; i < parts; i++)
    parts_.push({ id: `part${i}`, bone: `b${i % bones}`, image: `parts/p${i % 40}.svg`, rect: [300 + (i % 20) * 5, 300 + (i % 10) * 5, 120, 90], z: i % 50, mesh: [grid, grid] });
  const props = ["x", "y", "rotation", "scaleX", "scaleY", "opacity"];
  const bd = [];
  for (let i = 0; i < bindings; i++) {
    const onBone = i % 4 === 0;
    const prop = i % bendEvery === 0 ? "bendX" : props[i % props.length];
    bd.push({
      param: p[i % p.length].id,
      target: onBone ? { bone: `b${i % bones}`, prop: props[i % 5] } : { part: `part${i % parts}`, prop },
      curve: prop === "opacity" || prop.startsWith("scale") ? [[-1, 0.98], [0, 1], [1, 1.02]] : [[-1, -3], [0, 0], [1, 3]],
    });
  }
  const ik = [];
  for (let c = 0; c < chains; c++) {
    const u = 1 + c * 3; // b(1+3c) -> b(2+3c): consecutive bones form parent/child pairs
    ik.push({ id: `ik${c}`, upper: `b${u}`, lower: `b${u + 1}`, bend: c % 2 ? 1 : -1 });
  }
  const ph = [];
  for (let i = 0; i < physics; i++) ph.push({ bone: `b${bones - 1 - i}`, stiffness: 300, damping: 12, maxAngle: 40, gravity: 200 });
  const motion = { id: "wave", label: "Wave", duration: 2, loop: true, tracks: { headYaw: [[0, 0], [1, 1], [2, 0]], mouthOpen: [[0, 0], [2, 1]] }, ik: { ik0: [[0, 1], [1, 0], [2, 1]] } };
  return {
    formatVersion: 1,
    canvas: { width: 800, height: 800 },
    palette: { fur: { label: "Fur", default: "#c08040" } },
    params: p,
    bones: b,
    parts: parts_,
    bindings: bd,
    ik,
    physics: ph,
    expressions: [{ id: "happy", label: "Happy", values: { mouthSmile: 1, eyeSmile: 1 } }],
    motions: [motion],
    scene: { hands: { left: { ik: "ik0", rest: [300, 500] }, right: { ik: chains > 1 ? "ik1" : "ik0", rest: [500, 500] } } },
  };
}

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const q = (f) => s[Math.min(s.length - 1, Math.floor(f * s.length))];
  return { median: q(0.5), p95: q(0.95), mean: s.reduce((a, b) => a + b, 0) / s.length };
}
const ms = (v) => `${v.toFixed(3)} ms`;

function benchFrames(name, doc, frames = 600) {
  const v = S.RigSchema.validate(doc);
  if (!v.ok) throw new Error(v.messages.join("\n"));
  const rig = new S.Rig(v.value);
  const mixer = new S.ParamMixer();
  const L = S.createAvatarLayers(mixer);
  const idle = new S.IdleAnimator(L.idle);
  L.input.set("eyeX", 0.3);
  L.react.set("bodyBounce", 0.2);
  const expr = new S.ExpressionPlayer(L.expression, v.value.expressions);
  const motion = new S.MotionPlayer(L.motion, v.value.motions);
  L.manual.set("p30", 0.5);
  expr.set("happy");
  motion.play("wave");
  const dt = 1 / 60;
  const times = [];
  for (let f = 0; f < frames + 120; f++) {
    const t0 = performance.now();
    idle.update(dt);
    expr.update(dt);
    motion.update(dt);
    mixer.apply(rig, dt);
    const w = motion.ikWeights.get("ik0") ?? 1;
    rig.setIK("ik0", 300 + 40 * Math.sin(f / 20), 500, w);
    rig.setIK("ik1", 500, 500 + 30 * Math.cos(f / 15), 1);
    rig.update(dt);
    const t1 = performance.now();
    if (f >= 120) times.push(t1 - t0);
  }
  const vertices = rig.parts.reduce((n, p) => n + p.vertexCount, 0);
  const r = stats(times);
  console.log(`${name}: ${v.value.parts.length} parts, ${vertices} vertices, ${v.value.bones.length} bones, ${v.value.bindings.length} bindings, ${v.value.params.length} params`);
  console.log(`  frame (animators + mixer + rig): median ${ms(r.median)}, p95 ${ms(r.p95)}, mean ${ms(r.mean)}`);
}

const TYPICAL = { params: 40, bones: 40, parts: 60, bindings: 300, grid: 4, chains: 2, physics: 4, bendEvery: 11 };
const AT_LIMITS = { params: 200, bones: 300, parts: 400, bindings: 4000, grid: 8, chains: 16, physics: 64, bendEvery: 7 };

async function benchLoad(name, counts) {
  const doc = makeRig(counts);
  const enc = new TextEncoder();
  const files = {
    "manifest.json": enc.encode(JSON.stringify({ formatVersion: 1, id: "bench.cat", name: "Bench", author: "Bench", version: "1.0.0" })),
    "rig.json": enc.encode(JSON.stringify(doc)),
  };
  // 40 SVG parts of about 12 KB of path data each.
  for (let i = 0; i < 40; i++) {
    let d = "";
    for (let k = 0; d.length < 12000; k++) d += `L${(k * 37 + i) % 800} ${(k * 91 + i * 7) % 800} `;
    files[`parts/p${i}.svg`] = enc.encode(`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 800"><path fill="{{fur}}" d="M0 0 ${d}Z"/></svg>`);
  }
  // Pad with incompressible bytes up to a 2 MB archive.
  let seed = 7;
  const rnd = new Uint8Array(1_600_000).map(() => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 24));
  files["parts/texture.png"] = rnd;
  let zip = zipSync(files, { level: 6 });
  const missing = 2_000_000 - zip.length;
  if (missing > 0) {
    files["parts/extra.png"] = rnd.slice(0, missing);
    zip = zipSync(files, { level: 6 });
  } else {
    files["parts/texture.png"] = rnd.slice(0, rnd.length + missing);
    zip = zipSync(files, { level: 6 });
  }
  const times = [];
  for (let i = 0; i < 25; i++) {
    const t0 = performance.now();
    const pkg = S.loadPackage(zip);
    const t1 = performance.now();
    if (pkg.rig.parts.length !== counts.parts) throw new Error("load failed");
    if (i >= 5) times.push(t1 - t0);
  }
  const r = stats(times);
  const phase = (label, fn) => {
    const t = [];
    for (let i = 0; i < 15; i++) {
      const t0 = performance.now();
      fn();
      t.push(performance.now() - t0);
    }
    return `${label} ${ms(stats(t.slice(5)).median)}`;
  };
  const Z = await server.ssrLoadModule("/src/package/zip.ts");
  const unzipPhase = phase("unzip", () => Z.unzipStrict(zip, 67108864));
  const json = JSON.parse(new TextDecoder().decode(files["rig.json"]));
  console.log(`loadPackage, ${name}: ${(zip.length / 1e6).toFixed(2)} MB archive, rig.json ${(files["rig.json"].length / 1e6).toFixed(2)} MB, ${Object.keys(files).length} files`);
  console.log(`  median ${ms(r.median)}, p95 ${ms(r.p95)}, mean ${ms(r.mean)}`);
  console.log(`  phases: ${unzipPhase}, ${phase("rig schema", () => S.RigSchema.validate(json))}, ${phase("validatePackage", () => S.validatePackage(new Map(Object.entries(files))))}`);
}

/** The built-in characters, when the tree has them: first (cold) load, then warm median, and frame cost. */
async function benchBuiltIns() {
  const { readdirSync, readFileSync, existsSync } = await import("node:fs");
  const dir = join(ui, "public/characters");
  if (!existsSync(dir)) return;
  for (const f of readdirSync(dir).filter((n) => n.endsWith(".vask"))) {
    const bytes = new Uint8Array(readFileSync(join(dir, f)));
    const t0 = performance.now();
    const pkg = S.loadPackage(bytes);
    const cold = performance.now() - t0;
    const warm = [];
    for (let i = 0; i < 20; i++) {
      const t = performance.now();
      S.loadPackage(bytes);
      warm.push(performance.now() - t);
    }
    console.log(`loadPackage, built-in ${f} (${(bytes.length / 1e3).toFixed(0)} kB): first ${ms(cold)}, then median ${ms(stats(warm).median)}`);
    benchFrames(`built-in ${f}`, pkg.rig);
  }
}

console.log(`node ${process.version}`);
await benchBuiltIns();
await benchLoad("typical character", TYPICAL);
await benchLoad("rig at the limits", AT_LIMITS);
benchFrames("typical character", makeRig(TYPICAL));
benchFrames("rig at the limits, 8x8 grids", makeRig(AT_LIMITS));
benchFrames("rig at the limits, 32x32 grids", makeRig({ ...AT_LIMITS, grid: 32 }), 200);
await server.close();
