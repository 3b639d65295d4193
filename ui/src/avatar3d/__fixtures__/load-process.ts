// Loads models in a child process of their own, as the avatar window would, so that a load that
// hangs or grows without end is ended and reported instead of stopping the tests, and what a load
// costs (CPU time, memory at its peak) is measured apart from the test runner.
import { fork, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { bundleForNode } from "../../common/__fixtures__/mutation-run";
import type { LoadReport, LoadRequest } from "./load-runner";

export type { LoadReport };
export type LoadRun = ({ kind: "done" } & LoadReport) | { kind: "hang" } | { kind: "crash"; error: string };

/** Bundles the runner for a plain Node process; returns the folder and the bundle's path. */
async function bundleRunner(): Promise<{ folder: string; file: string }> {
  const folder = mkdtempSync(join(tmpdir(), "vellora-load-"));
  await bundleForNode(resolve(__dirname, "load-runner.ts"), folder, "runner.mjs");
  return { folder, file: join(folder, "runner.mjs") };
}

export class LoadProcess {
  private child!: ChildProcess;
  private ready!: Promise<void>;
  private pending: ((run: LoadRun) => void) | undefined;

  private constructor(
    private readonly folder: string,
    private readonly file: string,
    /** Wall-clock time after which a load counts as hung: far above any CPU bound a test sets. */
    private readonly hangMs: number,
  ) {
    this.start();
  }

  static async start(hangMs = 20_000): Promise<LoadProcess> {
    const { folder, file } = await bundleRunner();
    return new LoadProcess(folder, file, hangMs);
  }

  private start(): void {
    this.child = fork(this.file, [], { execArgv: ["--expose-gc"], serialization: "advanced", stdio: ["ignore", "ignore", "pipe", "ipc"] });
    // The last of what it wrote to standard error, to tell why it ended.
    let said = "";
    this.child.stderr?.on("data", (chunk: Buffer) => void (said = (said + chunk.toString()).slice(-2000)));
    this.ready = new Promise((ready) => {
      this.child.on("message", (message: "ready" | LoadReport) => {
        if (message === "ready") ready();
        else this.finish({ kind: "done", ...message });
      });
    });
    this.child.on("exit", (code, signal) => this.finish({ kind: "crash", error: `the load process ended (${signal ?? code}): ${said.trim().split("\n").slice(-12).join("\n")}` }));
  }

  private finish(run: LoadRun): void {
    const pending = this.pending;
    this.pending = undefined;
    pending?.(run);
  }

  /** Loads the model and draws `frames` frames; a hung or crashed process is replaced. */
  async load(bytes: Uint8Array, frames = 3): Promise<LoadRun> {
    await this.ready;
    const run = await new Promise<LoadRun>((resolve) => {
      const timer = setTimeout(() => this.finish({ kind: "hang" }), this.hangMs);
      this.pending = (r) => {
        clearTimeout(timer);
        resolve(r);
      };
      this.child.send({ bytes, frames } satisfies LoadRequest);
    });
    if (run.kind !== "done") {
      this.child.removeAllListeners();
      this.child.kill("SIGKILL");
      this.start();
    }
    return run;
  }

  close(): void {
    this.child.removeAllListeners();
    this.child.kill("SIGKILL");
    rmSync(this.folder, { recursive: true, force: true });
  }
}
