// Mutation run over the built-in 3D characters, and one of them wearing pictures: every mutant the
// check lets through is loaded for real (parse, pictures and materials, build, a few frames with a
// key pressed) in a process of its own, and must load or fail with one of the loader's own
// messages, within a second of CPU time and 200 MB, throwing nothing unseen. A mutant the check
// passes must load: the Character page imports what the check passes. A hang or a crash of that
// process is caught and reported instead of stopping the run.
//
// CI runs it for about 30 s. A longer exploring run:
//   FUZZ_SECONDS=1800 FUZZ_SEED=random npx vitest run src/avatar3d/glb.fuzz.test.ts
// Findings are written to FUZZ_FINDINGS (default: a folder under the system's temporary folder).
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { saveFinding } from "../common/__fixtures__/mutation-run";
import { seededRandom } from "../common/math";
import { BUILTIN_MODELS, buildBuiltinModel } from "../design-build/builtin-models";
import { misoWithPicture, progressiveJpeg } from "./__fixtures__/hostile-models";
import { LoadProcess, type LoadRun } from "./__fixtures__/load-process";
import { makeGlbSeed, mutateGlb, type GlbSeed } from "./__fixtures__/mutate-glb";
import { glbTotals } from "./glb-check";
import { missingBone, modelProblem, NOT_VRM, REQUIRED_BONES, UNREADABLE } from "./model-check";

const SECONDS = Number(process.env.FUZZ_SECONDS ?? 30);
const SEED = process.env.FUZZ_SEED === "random" ? Date.now() % 2 ** 31 : Number(process.env.FUZZ_SEED ?? 20270114);
/** CPU time of a load (check, parse, build) and of any frame after it. */
const CPU_MS = 1000;
const PEAK_MB = 200;
const FINDINGS = process.env.FUZZ_FINDINGS ?? join(tmpdir(), "vellora-glb-fuzz");
const MAX_FINDINGS = 20;
const OWN_MESSAGES = new Set([UNREADABLE, NOT_VRM, ...REQUIRED_BONES.map(missingBone)]);

/** Why a run breaks the loader's promise, or undefined when it keeps it. */
function fault(run: LoadRun, checked: string | undefined): string | undefined {
  if (run.kind === "hang") return "no answer: the load hung";
  if (run.kind === "crash") return run.error;
  if (run.cpuMs > CPU_MS) return `the load took ${Math.round(run.cpuMs)} ms`;
  if (run.frameMs > CPU_MS) return `a frame took ${Math.round(run.frameMs)} ms`;
  if (run.peakMb > PEAK_MB) return `the load took ${Math.round(run.peakMb)} MB`;
  if (!run.outcome.loaded && (run.outcome.name !== "Error" || !OWN_MESSAGES.has(run.outcome.message)))
    return `raw error ${run.outcome.name}: ${run.outcome.message.slice(0, 200)}`;
  if (run.stray.length > 0) return `unobserved error ${run.stray[0].slice(0, 200)}`;
  if (checked === undefined && !run.outcome.loaded) return `the check passes what the stage refuses: ${run.outcome.message}`;
  return undefined;
}

function checkFault(bytes: Uint8Array): string | undefined {
  try {
    glbTotals(bytes);
    return undefined;
  } catch (error) {
    return `the check threw ${String(error).slice(0, 200)}`;
  }
}

let loads: LoadProcess;
let seeds: GlbSeed[];

beforeAll(async () => {
  loads = await LoadProcess.start();
  seeds = BUILTIN_MODELS.map((model) => makeGlbSeed(model.id, buildBuiltinModel(model)));
  // Pictures on a toon material, so that mutants reach the loader's pictures and textures.
  const pictured = misoWithPicture(progressiveJpeg(32), "image/jpeg", (json) => {
    json.materials[0].extensions.VRMC_materials_mtoon.shadeMultiplyTexture = { index: 0 };
  });
  seeds.push(makeGlbSeed("pictured", pictured));
}, 120_000);

afterAll(() => loads?.close());

test(`mutated built-in 3D characters load or fail with the loader's own messages (${SECONDS} s, seed ${SEED})`, async () => {
  for (const seed of seeds) expect(await loads.load(seed.bytes)).toMatchObject({ kind: "done", outcome: { loaded: true } });

  const r = seededRandom(SEED);
  const findings: string[] = [];
  const tally = { runs: 0, loaded: 0, slowest: 0, slowestHow: [] as string[], largest: 0 };
  const deadline = Date.now() + SECONDS * 1000;
  // The next mutant is made while the load process loads the current one.
  for (let mutant = mutateGlb(r, seeds); Date.now() < deadline && findings.length < MAX_FINDINGS; ) {
    const loading = loads.load(mutant.bytes);
    const next = mutateGlb(r, seeds);
    const run = await loading;
    tally.runs++;
    // The loader refuses a file the check fails on, which would hide the check's own faults.
    const checked = checkFault(mutant.bytes);
    if (checked) findings.push(saveFinding(FINDINGS, "vrm", mutant, `${checked}\n  run ${tally.runs} of seed ${SEED}`));
    if (run.kind === "done") {
      if (run.outcome.loaded) tally.loaded++;
      if (run.cpuMs > tally.slowest) [tally.slowest, tally.slowestHow] = [run.cpuMs, mutant.how];
      tally.largest = Math.max(tally.largest, run.peakMb);
    }
    const problem = fault(run, modelProblem(mutant.bytes));
    if (problem) findings.push(saveFinding(FINDINGS, "vrm", mutant, `${problem}\n  run ${tally.runs} of seed ${SEED}`));
    mutant = next;
  }
  console.log(
    `3D model mutation run: ${tally.runs} mutants, ${tally.loaded} loaded, largest ${Math.round(tally.largest)} MB, ` +
      `slowest ${Math.round(tally.slowest)} ms (${tally.slowestHow.join("; ")})`,
  );
  expect(findings).toEqual([]);
  expect(tally.runs).toBeGreaterThan(0);
}, (SECONDS + 120) * 1000);
