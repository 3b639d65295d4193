// Mutation run over the built-in packages: every mutant must load or fail with one of the loader's
// own messages, within a time and heap bound. Each load runs in a worker with a capped heap, so a
// hang or a blow-up is caught and reported instead of stopping the run.
//
// CI runs it for about 30 s. A longer exploring run:
//   FUZZ_SECONDS=1800 FUZZ_SEED=random npx vitest run src/package/package.fuzz.test.ts
// Findings are written to FUZZ_FINDINGS (default: a folder under the system's temporary folder).
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { Worker } from "node:worker_threads";
import { afterAll, beforeAll, expect, test } from "vitest";
import { makeSeed, mutatePackage, type Mutant, type Seed } from "./__fixtures__/mutate";
import { LOAD_MESSAGES } from "./package";
import { RIG_MAXIMA } from "./limits";
import { seededRandom } from "../common/math";
import { bundleForNode, saveFinding } from "../common/__fixtures__/mutation-run";

const SECONDS = Number(process.env.FUZZ_SECONDS ?? 30);
const SEED = process.env.FUZZ_SEED === "random" ? Date.now() % 2 ** 31 : Number(process.env.FUZZ_SEED ?? 20261214);
/** Per load. Generous: a sound load of these packages takes milliseconds. */
const TIME_LIMIT_MS = Number(process.env.FUZZ_TIME_LIMIT_MS ?? 5000);
const HEAP_LIMIT_MB = 512;
const FINDINGS = process.env.FUZZ_FINDINGS ?? join(tmpdir(), "vellora-package-fuzz");
const MAX_FINDINGS = 20;

// The loader, bundled for a plain worker (no TypeScript there).
const WORKER = `
const { parentPort, workerData } = require("node:worker_threads");
import(workerData.loader).then(({ loadPackage, PackageError }) => {
  parentPort.on("message", ({ id, bytes }) => {
    const start = performance.now();
    let outcome;
    try {
      outcome = { loaded: loadPackage(bytes).manifest.id };
    } catch (e) {
      outcome = { own: e instanceof PackageError, name: e && e.name, message: String(e && e.message !== undefined ? e.message : e) };
    }
    parentPort.postMessage({ id, ms: performance.now() - start, outcome });
  });
  parentPort.postMessage({ ready: true });
});
`;

type Outcome = { loaded: string } | { own: boolean; name: string; message: string };
type Run = { kind: "done"; ms: number; outcome: Outcome } | { kind: "hang" } | { kind: "crash"; error: string };

class Loader {
  private worker!: Worker;
  private ready!: Promise<void>;
  private nextId = 0;
  private pending: ((run: Run) => void) | undefined;

  constructor(private readonly bundle: string) {
    this.start();
  }

  private start(): void {
    this.worker = new Worker(WORKER, {
      eval: true,
      workerData: { loader: pathToFileURL(this.bundle).href },
      resourceLimits: { maxOldGenerationSizeMb: HEAP_LIMIT_MB },
    });
    this.ready = new Promise((ready) => {
      this.worker.on("message", (m: { ready?: true; outcome?: Outcome; ms?: number }) => {
        if (m.ready) ready();
        else this.finish({ kind: "done", ms: m.ms!, outcome: m.outcome! });
      });
    });
    this.worker.on("error", (e) => this.finish({ kind: "crash", error: String(e) }));
    this.worker.on("exit", (code) => this.finish({ kind: "crash", error: `worker exited with ${code}` }));
  }

  private finish(run: Run): void {
    const pending = this.pending;
    this.pending = undefined;
    pending?.(run);
  }

  async load(bytes: Uint8Array): Promise<Run> {
    await this.ready;
    const run = await new Promise<Run>((resolve) => {
      const timer = setTimeout(() => this.finish({ kind: "hang" }), TIME_LIMIT_MS);
      this.pending = (r) => {
        clearTimeout(timer);
        resolve(r);
      };
      this.worker.postMessage({ id: this.nextId++, bytes });
    });
    if (run.kind !== "done") {
      this.worker.removeAllListeners();
      await this.worker.terminate();
      this.start();
    }
    return run;
  }

  close(): Promise<number> {
    this.worker.removeAllListeners();
    return this.worker.terminate();
  }
}

/** Why an outcome breaks the loader's promise, or undefined when it keeps it. */
function fault(outcome: Outcome): string | undefined {
  if ("loaded" in outcome) return undefined;
  if (!outcome.own) return `threw ${outcome.name}: ${outcome.message.slice(0, 200)}`;
  const m = outcome.message;
  if (m === LOAD_MESSAGES.tooLarge || m === LOAD_MESSAGES.damaged) return undefined;
  const [first, ...details] = m.split("\n");
  if (first !== LOAD_MESSAGES.invalid) return `unknown message ${JSON.stringify(m.slice(0, 200))}`;
  if (details.length < 1 || details.length > RIG_MAXIMA.messagesShownOnLoad) return `${details.length} detail lines`;
  return undefined;
}

interface Tally {
  runs: number;
  loaded: number;
  slowest: number;
  slowestHow: string[];
}

/** Counts the run and returns what went wrong, if anything. */
function judge(run: Run, mutant: Mutant, tally: Tally): string | undefined {
  tally.runs++;
  if (run.kind === "hang") return `no answer within ${TIME_LIMIT_MS} ms`;
  if (run.kind === "crash") return `crashed (heap limit ${HEAP_LIMIT_MB} MB?): ${run.error}`;
  if (run.ms > tally.slowest) [tally.slowest, tally.slowestHow] = [run.ms, mutant.how];
  if ("loaded" in run.outcome) tally.loaded++;
  return fault(run.outcome);
}

let workDir: string;
let loader: Loader;
let seeds: Seed[];

beforeAll(async () => {
  workDir = mkdtempSync(join(tmpdir(), "vask-fuzz-"));
  await bundleForNode(resolve(__dirname, "package.ts"), workDir, "loader.mjs");
  loader = new Loader(join(workDir, "loader.mjs"));
  const folder = resolve(__dirname, "../../public/characters");
  seeds = readdirSync(folder)
    .filter((f) => f.endsWith(".vask"))
    .map((f) => makeSeed(f, new Uint8Array(readFileSync(join(folder, f)))));
}, 120_000);

afterAll(async () => {
  await loader?.close();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

test(`mutated built-in packages load or fail with the loader's own messages (${SECONDS} s, seed ${SEED})`, async () => {
  expect(seeds.length).toBeGreaterThan(0);
  for (const seed of seeds) expect(await loader.load(seed.bytes)).toMatchObject({ kind: "done", outcome: { loaded: expect.any(String) } });

  const r = seededRandom(SEED);
  const findings: string[] = [];
  const tally: Tally = { runs: 0, loaded: 0, slowest: 0, slowestHow: [] };
  const deadline = Date.now() + SECONDS * 1000;
  // The next mutant is made while the worker loads the current one.
  for (let mutant = mutatePackage(r, seeds); Date.now() < deadline && findings.length < MAX_FINDINGS; ) {
    const loading = loader.load(mutant.bytes);
    const next = mutatePackage(r, seeds);
    const problem = judge(await loading, mutant, tally);
    if (problem) findings.push(saveFinding(FINDINGS, "vask", mutant, `${problem}\n  run ${tally.runs} of seed ${SEED}`));
    mutant = next;
  }
  console.log(
    `package mutation run: ${tally.runs} mutants, ${tally.loaded} loaded, ` +
      `slowest ${Math.round(tally.slowest)} ms (${tally.slowestHow.join("; ")})`,
  );
  expect(findings).toEqual([]);
  expect(tally.runs).toBeGreaterThan(0);
}, (SECONDS + 120) * 1000);
