// The real application started by WebKitWebDriver for one test session: private XDG folders (a fresh
// data folder), the program's own embedded pages, and a WebDriver session whose window handles are
// the application's windows. Group checks into few sessions: each costs a start of the program.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Builder, type WebDriver } from "selenium-webdriver";
import { until, type Box } from "./pages";

export const BINARY = process.env.VELLORA_BIN ?? resolve(process.env.BUILD_DIR ?? resolve(__dirname, "../../build"), "src/vellora-test");
const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

/** Why these tests cannot run here, or null when they can. */
export function missingPrerequisite(): string | null {
  if (!process.env.DISPLAY) return "no X display";
  if (!existsSync(DRIVER)) return "no WebKitWebDriver";
  if (!existsSync(BINARY)) return `no program at ${BINARY}`;
  return null;
}

/** A TCP port nobody listens on right now. */
export async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? done(address.port) : fail(new Error("no port"))));
    });
  });
}

async function waitForDriver(port: number, driver: ChildProcess): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended with ${driver.exitCode}`);
    try {
      const reply = await fetch(`http://127.0.0.1:${port}/status`);
      if (reply.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

export interface AppOptions {
  /** The settings document to start with ("config.json" before the first start). */
  config?: Record<string, unknown>;
  /** More environment for the program (a fake service's address, for example). */
  env?: Record<string, string>;
  /** Started before the program, with the same environment (a tray watcher, for example). */
  beforeStart?: (env: NodeJS.ProcessEnv) => Promise<void> | void;
  /** The folders of an earlier session whose `quit` kept them: the program starts on that data again. */
  root?: string;
}

export type WindowLabel = "avatar" | "settings" | "tracker";

export class VelloraApp {
  private constructor(
    readonly driver: WebDriver,
    readonly root: string,
    readonly env: NodeJS.ProcessEnv,
    private readonly driverProcess: ChildProcess,
    /** The last 4,000 characters the program and its web processes wrote to standard error, through the driver. */
    readonly recentOutput: () => string,
  ) {}

  static async start(options: AppOptions = {}): Promise<VelloraApp> {
    const root = options.root ?? mkdtempSync(join(tmpdir(), "vellora-webdriver-"));
    // No shader cache: a web process still writing one as the session ends would keep its folder.
    const env: NodeJS.ProcessEnv = { ...process.env, MESA_SHADER_CACHE_DISABLE: "true", ...options.env };
    for (const name of ["XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"]) {
      const folder = join(root, name.toLowerCase());
      mkdirSync(folder, { mode: 0o700, recursive: true });
      env[name] = folder;
    }
    delete env.VELLORA_TEST_PAGES;
    if (options.config) {
      const data = join(env.XDG_DATA_HOME!, "app.vellora.desktop");
      mkdirSync(data, { mode: 0o700, recursive: true });
      writeFileSync(join(data, "config.json"), JSON.stringify(options.config));
    }
    await options.beforeStart?.(env);
    const port = await freePort();
    const driverProcess = spawn(DRIVER, [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
    let driverOutput = "";
    driverProcess.stderr?.on("data", (chunk: Buffer) => (driverOutput = (driverOutput + chunk.toString()).slice(-4000)));
    try {
      await waitForDriver(port, driverProcess);
      const driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({ browserName: "vellora", "webkitgtk:browserOptions": { binary: BINARY, args: ["--automation"] } })
        .build();
      // React redraws a page after a click: a control looked up straight after may be a frame late.
      // A short implicit wait lets every lookup wait for it (a lookup expecting nothing waits this long).
      // Scripts get longer than the driver's 30 s: the accessibility check of a whole page has taken
      // over 30 s on a loaded machine.
      await driver.manage().setTimeouts({ implicit: 3000, script: 120_000 });
      return new VelloraApp(driver, root, env, driverProcess, () => driverOutput);
    } catch (error) {
      driverProcess.kill();
      rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      throw new Error(`${String(error)}\n${driverOutput}`);
    }
  }

  get dataFolder(): string {
    return join(this.env.XDG_DATA_HOME!, "app.vellora.desktop");
  }

  /** The stored settings document; {} before the first save. */
  readConfig(): Record<string, unknown> {
    const file = join(this.dataFolder, "config.json");
    return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>) : {};
  }

  /** Waits until the stored settings pass `match`; returns them. */
  async waitConfig(match: (config: Record<string, unknown>) => boolean, what: string, timeout = 20_000): Promise<Record<string, unknown>> {
    const deadline = Date.now() + timeout;
    for (;;) {
      const config = this.readConfig();
      if (match(config)) return config;
      if (Date.now() > deadline) throw new Error(`config.json never had ${what}: ${JSON.stringify(config)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** The program's process id: WebKitWebDriver started it. */
  programPid(): number {
    for (const name of readdirSync("/proc")) {
      if (!/^\d+$/.test(name)) continue;
      try {
        if (Number(processStat(name)?.[1]) === this.driverProcess.pid && readlinkSync(`/proc/${name}/exe`) === BINARY) return Number(name);
      } catch {
        // the process ended while we looked
      }
    }
    throw new Error("the program is not running");
  }

  /** The window handle of each open window, by label. */
  async windows(): Promise<Map<WindowLabel, string>> {
    const found = new Map<WindowLabel, string>();
    const current = await this.driver.getWindowHandle().catch(() => null);
    for (const handle of await this.driver.getAllWindowHandles()) {
      await this.driver.switchTo().window(handle);
      const path = new URL(await this.driver.getCurrentUrl()).pathname;
      found.set(path === "/settings.html" ? "settings" : path === "/tracker.html" ? "tracker" : "avatar", handle);
    }
    if (current) await this.driver.switchTo().window(current);
    return found;
  }

  async switchTo(label: WindowLabel, timeout = 20_000): Promise<void> {
    const deadline = Date.now() + timeout;
    for (;;) {
      const handle = (await this.windows()).get(label);
      if (handle) return this.driver.switchTo().window(handle);
      if (Date.now() > deadline) throw new Error(`no ${label} window`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  /** Switches to the settings window once its page is drawn with its data. */
  async openSettings(): Promise<void> {
    await this.switchTo("settings");
    await until(this.driver, "the settings page drawn with its data", () => this.driver.executeScript<boolean>(() => document.documentElement.dataset.ready === "1"), 30_000);
  }

  /** A PNG screenshot of the current window. */
  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.driver.takeScreenshot(), "base64");
  }

  /** Ends the session (closing every window ends the program) and removes the folders unless kept. */
  async quit(keepFolders = false): Promise<void> {
    // A program still running on kept folders would take the next start's hand-over.
    const pid = keepFolders ? this.programPid() : null;
    try {
      await this.driver.quit();
    } finally {
      this.driverProcess.kill();
      if (!keepFolders) rmSync(this.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    }
    if (pid !== null) await waitForExit(pid);
  }
}

/** The fields of a process's "stat" after its name (its state, then its parent's id, ...); null once it is gone. */
function processStat(pid: number | string): string[] | null {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ").at(-1)!.split(" ");
  } catch {
    return null;
  }
}

async function waitForExit(pid: number, timeout = 20_000): Promise<void> {
  const deadline = Date.now() + timeout;
  const running = () => {
    const state = processStat(pid)?.[0];
    return state !== undefined && state !== "Z";
  };
  while (running()) {
    if (Date.now() > deadline) throw new Error(`the program (${pid}) did not end`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** The colour of one pixel of a PNG screenshot, as "#rrggbb" (ImageMagick reads it). */
export function pixelOf(png: Buffer, x: number, y: number): string {
  const result = spawnSync("convert", ["png:-", "-format", `%[hex:p{${x},${y}}]`, "info:-"], { input: png });
  return `#${result.stdout.toString().trim().slice(0, 6).toLowerCase()}`;
}

/** The pixels of a PNG screenshot, or of a box of it, as raw RGB bytes (ImageMagick decodes them). */
export function pixelsIn(png: Buffer, box?: Box): Buffer {
  const crop = box ? ["-crop", `${Math.round(box.width)}x${Math.round(box.height)}+${Math.round(box.x)}+${Math.round(box.y)}`] : [];
  return spawnSync("convert", ["png:-", ...crop, "-depth", "8", "rgb:-"], { input: png, maxBuffer: 64 * 1024 * 1024 }).stdout;
}

/**
 * How much ink each column of a box holds: per column, the summed difference of its pixels from the
 * box's corner colour (its background). The same text drawn in two boxes of one width gives the
 * same profile, also a fraction of a pixel higher or lower.
 */
export function inkColumns(png: Buffer, box: Box): number[] {
  const rgb = pixelsIn(png, box);
  const width = Math.round(box.width);
  const ink = new Array<number>(width).fill(0);
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    const column = (i / 3) % width;
    ink[column] += Math.abs(rgb[i] - rgb[0]) + Math.abs(rgb[i + 1] - rgb[1]) + Math.abs(rgb[i + 2] - rgb[2]);
  }
  return ink;
}

/** Pearson's correlation of two series of the same length (1: the same shape). */
export function correlation(a: readonly number[], b: readonly number[]): number {
  const mean = (values: readonly number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;
  const [meanA, meanB] = [mean(a), mean(b)];
  let product = 0;
  let squaresA = 0;
  let squaresB = 0;
  for (let i = 0; i < a.length; i++) {
    product += (a[i] - meanA) * (b[i] - meanB);
    squaresA += (a[i] - meanA) ** 2;
    squaresB += (b[i] - meanB) ** 2;
  }
  return product / Math.sqrt(squaresA * squaresB);
}

/** The share of a PNG screenshot's pixels whose colour passes `test` (ImageMagick decodes it). */
export function shareOfPixels(png: Buffer, test: (r: number, g: number, b: number) => boolean): number {
  const rgb = pixelsIn(png);
  let passing = 0;
  for (let i = 0; i + 2 < rgb.length; i += 3) if (test(rgb[i], rgb[i + 1], rgb[i + 2])) passing++;
  return rgb.length === 0 ? 0 : passing / (rgb.length / 3);
}
