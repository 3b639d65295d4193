// What drawing the built-in 2D characters through the painter program costs, and what it takes at the
// largest scale (the bounds of src/drawing/painter_run.hpp are set from these):
//   cd ui && node ../bench/stage/painter.mjs [--rounds 9] [--painter ../build/src/vellora-painter]
// For each built-in package and two scales (the window at zoom 1 on a screen of density 1, and at
// zoom 3 on one of density 2), the job the avatar sends is written as the pages write it and given to
// the painter, round after round: min/median/max of its CPU time and wall time for the whole
// character, its peak memory, and the CPU time of the costliest single picture (each picture alone in
// a job, less the painter's start, measured with an empty job). Last, the largest raster picture a
// package may hold, a PNG of 4096 × 4096, drawn at that size and at the window's.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { arg, moduleLoader, stats } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const PAINTER = resolve(arg("--painter", join(ui, "../build/src/vellora-painter")));
const ROUNDS = Number(arg("--rounds", "9"));
const WINDOW = 460;

// Runs the painter on a job file; its CPU seconds, wall seconds and peak resident MB, as the kernel counts them.
const MEASURE = `
import resource, subprocess, sys, time
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.monotonic()
with open(sys.argv[2], "rb") as job:
    done = subprocess.run([sys.argv[1]], stdin=job, stdout=subprocess.DEVNULL)
wall = time.monotonic() - start
after = resource.getrusage(resource.RUSAGE_CHILDREN)
print(done.returncode, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime, wall, after.ru_maxrss / 1024)
`;

function paint(file) {
  const out = spawnSync("python3", ["-c", MEASURE, PAINTER, file], { encoding: "utf8" });
  const [code, cpu, wall, mb] = out.stdout.trim().split(" ").map(Number);
  if (code !== 0) throw new Error(`the painter ended with ${code}: ${out.stderr}`);
  return { cpu, wall, mb };
}

const server = await moduleLoader(ui);
const { loadPackage } = await server.ssrLoadModule("/src/package/package.ts");
const { resolvePalette } = await server.ssrLoadModule("/src/package/svg.ts");
const { encodePictureJob, partPictureJob } = await server.ssrLoadModule("/src/package/picture-job.ts");
const { solidPng } = await server.ssrLoadModule("/src/package/__fixtures__/pictures.ts");
await server.close();

const work = mkdtempSync(join(tmpdir(), "vellora-painter-bench-"));
const folder = join(ui, "public/characters");
const fmt = (list, digits, unit) => {
  const { min, median, max } = stats(list);
  return `${min.toFixed(digits)}/${median.toFixed(digits)}/${max.toFixed(digits)}${unit}`;
};
try {
  const empty = join(work, "empty.job");
  writeFileSync(empty, encodePictureJob([]));
  const start = stats(Array.from({ length: ROUNDS }, () => paint(empty).cpu)).median;
  console.log(`painter start (an empty job): ${(start * 1000).toFixed(0)} ms of CPU time (median)`);
  for (const file of readdirSync(folder).filter((f) => f.endsWith(".vask"))) {
    const pkg = loadPackage(new Uint8Array(readFileSync(join(folder, file))));
    const colours = resolvePalette(pkg.rig, {});
    for (const [label, zoom, density] of [["zoom 1, density 1", 1, 1], ["zoom 3, density 2", 3, 2]]) {
      const scale = Math.min((WINDOW * zoom) / pkg.rig.canvas.width, (WINDOW * zoom) / pkg.rig.canvas.height) * density;
      const { pictures } = partPictureJob(pkg, pkg.rig.parts, scale, colours);
      const whole = join(work, "whole.job");
      writeFileSync(whole, encodePictureJob(pictures));
      const runs = Array.from({ length: ROUNDS }, () => paint(whole));
      let costliest = { cpu: 0, name: "" };
      for (const picture of pictures) {
        const one = join(work, "one.job");
        writeFileSync(one, encodePictureJob([picture]));
        const cpu = stats(Array.from({ length: 3 }, () => paint(one).cpu)).median - start;
        if (cpu > costliest.cpu) costliest = { cpu, name: picture.name };
      }
      const pixels = pictures.reduce((sum, p) => sum + p.sizes.reduce((s, [w, h]) => s + w * h, 0), 0);
      console.log(
        `${pkg.manifest.id}, ${label} (${pictures.length} pictures, ${(pixels / 1e6).toFixed(2)} Mpixels): ` +
          `CPU ${fmt(runs.map((r) => r.cpu * 1000), 0, " ms")}, wall ${fmt(runs.map((r) => r.wall * 1000), 0, " ms")}, ` +
          `peak ${fmt(runs.map((r) => r.mb), 0, " MB")}; costliest picture ${costliest.name} ${(costliest.cpu * 1000).toFixed(0)} ms`,
      );
    }
  }
  const largest = join(work, "largest.job");
  const png = solidPng(4096, 4096, [200, 80, 40]);
  for (const side of [4096, 460]) {
    writeFileSync(largest, encodePictureJob([{ name: "parts/large.png", kind: "png", bytes: png, sizes: [[side, side]] }]));
    const runs = Array.from({ length: ROUNDS }, () => paint(largest));
    console.log(`a PNG of 4096 × 4096 drawn at ${side} × ${side}: CPU ${fmt(runs.map((r) => r.cpu * 1000), 0, " ms")}, peak ${fmt(runs.map((r) => r.mb), 0, " MB")}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
