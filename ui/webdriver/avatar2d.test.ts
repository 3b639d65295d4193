// 2D characters in the real application, measured on the avatar window's web process: packages that
// cost far more than their size are refused without a rise of its memory, and switching between the
// built-in characters leaves nothing behind. The character is chosen and read back through the MCP
// server, so a page that stops answering cannot stop the test from seeing it.
import { existsSync, readdirSync, readFileSync, readlinkSync } from "node:fs";
import { join } from "node:path";
import type { WebDriver } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { COSTLY_PICTURES, manyPicturesPackage, nestedUsePackage, onePicturePackage } from "../src/package/__fixtures__/hostile";
import { VelloraApp, freePort, missingPrerequisite } from "./app";
import { until } from "./pages";

const missing = missingPrerequisite();
const WEB_PROCESS = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess";
const BUILT_IN = ["vask.miso", "vask.bolt", "vask.kuro"];
/** Past this the watchdog ends the web process: a build that decodes a hostile package grows 100 MB a second. */
const MEMORY_GUARD_MB = 1536;

interface Reported {
  character: { id: string } | null;
  error: string | null;
  characters: { id: string }[];
}

/** Imports package bytes as the settings window does after its own check, which is left out here. */
async function importPackage(driver: WebDriver, id: string, bytes: Uint8Array): Promise<void> {
  const error = await driver.executeAsyncScript<string | null>(
    function (id: string, base64: string, done: (error: string | null) => void) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const ipc = (window as unknown as { __VELLORA_IPC__: { invoke(c: string, a: unknown, o: object): Promise<unknown> } }).__VELLORA_IPC__;
      ipc.invoke("import_character", bytes, { headers: { "x-vask-id": id, "x-vask-name": id } }).then(
        () => done(null),
        (e: unknown) => done(String(e)),
      );
    },
    id,
    Buffer.from(bytes).toString("base64"),
  );
  if (error !== null) throw new Error(`import_character ${id}: ${error}`);
}

/** The program's one web process: only the avatar window is open. */
function avatarWebProcess(app: VelloraApp): number {
  const program = app.programPid();
  const found: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const parent = Number(readFileSync(`/proc/${name}/stat`, "utf8").split(") ").at(-1)!.split(" ")[1]);
      if (parent === program && readlinkSync(`/proc/${name}/exe`) === WEB_PROCESS) found.push(Number(name));
    } catch {
      // ended while we looked
    }
  }
  if (found.length !== 1) throw new Error(`expected the avatar window's web process alone, found ${found.length}`);
  return found[0];
}

/** Resident memory of a process in MB, 0 once it has ended. */
function residentMb(pid: number): number {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

/** The application showing a built-in 2D character, watched through its MCP server and /proc. */
class Session {
  peakMb = 0;
  private watchdog: ReturnType<typeof setInterval> | undefined;

  private constructor(
    readonly app: VelloraApp,
    private readonly port: number,
    readonly webProcess: number,
  ) {}

  static async start(): Promise<Session> {
    const port = await freePort();
    const app = await VelloraApp.start({
      config: { language: "en", character: "vask.miso", openSettingsOnStart: false, live: { mcp: { enabled: true, port } } },
    });
    try {
      await app.switchTo("avatar");
      await until(app.driver, "the MCP token", async () => existsSync(join(app.dataFolder, "mcp-token")));
      const probe = new Session(app, port, 0);
      // The list of characters, which switching needs, comes with the last report of the start-up.
      await until(app.driver, "the first character shown with the list", async () => {
        const state = await probe.reported();
        return state.character?.id === "vask.miso" && state.characters.length > 0;
      }, 60_000);
      const session = new Session(app, port, avatarWebProcess(app));
      session.watch();
      return session;
    } catch (error) {
      await app.quit();
      throw error;
    }
  }

  /** Follows the web process's peak memory; past the guard it is ended, once, to spare the machine. */
  private watch(): void {
    this.watchdog = setInterval(() => {
      this.peakMb = Math.max(this.peakMb, residentMb(this.webProcess));
      if (this.peakMb <= MEMORY_GUARD_MB) return;
      clearInterval(this.watchdog);
      try {
        process.kill(this.webProcess, "SIGKILL");
      } catch {
        // already gone
      }
    }, 50);
  }

  async quit(): Promise<void> {
    clearInterval(this.watchdog);
    await this.app.quit();
  }

  /** One MCP tool call; its text and whether it failed. The server answers 30 requests a second. */
  async tool(name: string, args: Record<string, unknown> = {}): Promise<[string, boolean]> {
    const token = readFileSync(join(this.app.dataFolder, "mcp-token"), "utf8").trim();
    for (;;) {
      const reply = await fetch(`http://127.0.0.1:${this.port}/mcp`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json", accept: "application/json, text/event-stream" },
        body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } }),
      });
      if (reply.status === 429) {
        await new Promise((r) => setTimeout(r, 200));
        continue;
      }
      const { result } = (await reply.json()) as { result: { content: { text: string }[]; isError?: boolean } };
      return [result.content[0].text, result.isError === true];
    }
  }

  async reported(): Promise<Reported> {
    return JSON.parse((await this.tool("get_character"))[0]) as Reported;
  }

  async choose(id: string): Promise<void> {
    const [text, failed] = await this.tool("switch_character", { id });
    // The program's own lines say why, should the page have started again meanwhile.
    const said = this.app.recentOutput().split("\n").filter((line) => line.startsWith("vask:"));
    if (failed) throw new Error([`switch_character ${id}: ${text}`, ...said].join("\n"));
  }
}

describe.skipIf(missing !== null)("2D characters in the real application", () => {
  let session: Session | undefined;
  afterEach(async () => {
    await session?.quit();
    session = undefined;
  });

  // [package, its id, its bytes]
  test.each<[string, string, () => Uint8Array]>([
    ["a picture whose uses nest 10 deep, 10 per level", "test.nested", () => nestedUsePackage("test.nested", 10, 10)],
    ["120 distinct PNGs of 4096 × 4096", "test.pictures", () => manyPicturesPackage("test.pictures", 120, 4096)],
  ])("%s is refused within 5 s, the web process under 1 GB, and the character before it goes on", async (_, id, make) => {
    const s = (session = await Session.start());
    const { driver } = s.app;
    await importPackage(driver, id, make());
    await until(driver, "the package listed", async () => (await s.tool("list_characters"))[0].includes(`"${id}"`));
    s.peakMb = 0;
    const start = Date.now();
    await s.choose(id);
    const state = await until(driver, "the refusal reported", async () => {
      const now = await s.reported();
      return now.error?.startsWith("Character package is invalid:") ? now : null;
    }, 60_000).finally(() => console.log(`${id}: ${(Date.now() - start) / 1000} s, the web process at ${s.peakMb.toFixed(0)} MB at most`));
    expect((Date.now() - start) / 1000).toBeLessThan(5);
    expect(state.character?.id).toBe("vask.miso");
    // The page still answers: a speech bubble shows.
    expect((await s.tool("say", { text: "still here" }))[1]).toBe(false);
    await until(driver, "the bubble", async () => driver.executeScript<boolean>(() => document.getElementById("bubble")?.textContent === "still here"));
    expect(s.peakMb).toBeLessThan(1024);
  }, 240_000);

  test("200 switches between the built-in characters leave the web process within 15 % of its memory after the first", async () => {
    /** The floor of the memory over the first switches and over the last ones, in a new session. */
    const measure = async (): Promise<[number, number]> => {
      const s = (session = await Session.start());
      const { driver } = s.app;
      let shown = (await s.reported()).character?.id;
      const show = async (id: string) => {
        if (id === shown) return;
        await s.choose(id);
        await until(driver, `${id} shown`, async () => (await s.reported()).character?.id === id, 60_000);
        shown = id;
      };
      // The engine collects garbage in its own time: between two collections the memory of a page that
      // keeps nothing swings by hundreds of MB, more in one web process than in the next, and a forced
      // collection does not settle it either (the arrays that force it are now and then held). What the
      // page keeps shows in the floor the memory comes back to: the least reading over 50 switches, each
      // read once its character shows, which spans several collections.
      const showAll = async (from: number, to: number) => {
        for (let i = from; i < to; i++) await show(BUILT_IN[i % BUILT_IN.length]);
      };
      const floorOver = async (from: number, to: number) => {
        let least = Infinity;
        for (let i = from; i < to; i++) {
          await show(BUILT_IN[i % BUILT_IN.length]);
          least = Math.min(least, residentMb(s.webProcess));
        }
        return least;
      };
      // The figures are taken once each character has been shown fifty times: the engine has then
      // compiled the switch's code and its allocators hold the sizes a switch asks for. Over the first
      // 100 to 200 switches the memory rises by some 40 MB whatever the stage does, then stays flat
      // (measured over 800 switches and a minute of idling after them). The leak of the drawings this
      // test was written for grew 1 MB a switch, 150 MB between the two floors.
      await showAll(0, 150);
      const first = await floorOver(150, 200);
      await showAll(200, 300);
      const last = await floorOver(300, 350);
      console.log(`the avatar's web process: at least ${first.toFixed(0)} MB over the first 50 switches, ${last.toFixed(0)} MB over the last 50 of 200`);
      return [first, last];
    };
    // Under Xvfb the web process draws with Mesa's software rasterizer, whose compositor thread has
    // crashed now and then in the middle of this run (a fault inside swrast_dri.so, seen in the kernel
    // log). The program then loads the page again in a new web process, which this measure cannot
    // follow; it is then measured again in a new session, up to three times in all.
    let figures: [number, number] | undefined;
    for (let attempt = 1; !figures; attempt++) {
      try {
        figures = await measure();
      } catch (error) {
        if (attempt === 3 || !session?.app.recentOutput().includes("vask: the character page crashed")) throw error;
        console.log(`the avatar's web process crashed during the switches; measured again: ${String(error)}`);
        await session.quit();
        session = undefined;
      }
    }
    const [first, last] = figures;
    expect(last).toBeLessThanOrEqual(first * 1.15);
  }, 1_800_000);
});

// Pictures past the page's own checks whose drawing costs far more than their size says: the painter
// draws them in a process of its own and the back end ends it past its CPU time, so the page keeps
// answering and its web process never holds the cost.
describe.skipIf(missing !== null)("pictures that cost far more to draw than their size, in the real application", () => {
  let s: Session | undefined;
  // [what, the package's id, its bytes]
  const rows = COSTLY_PICTURES.map(([what, path, make], i) => [what, `test.costly${i}`, () => onePicturePackage(`test.costly${i}`, path, make())] as const);
  // Drawn at once, and refused whatever the machine; the others take the painter seconds of CPU time,
  // more or less than its bound depending on the machine, and are either drawn or refused.
  const DRAWN = new Set(["200 circles dashed every 0.001", "a 4096 × 4096 animated PNG of 10,000 frames"]);
  const REFUSED = new Set(["turbulence of a million octaves", "a convolution of order 1000", "markers at every vertex of 5,000 h and v commands"]);

  beforeAll(async () => {
    s = await Session.start();
    for (const [, id, make] of rows) await importPackage(s.app.driver, id, make());
    await until(s.app.driver, "the packages listed", async () => {
      const listed = (await s!.tool("list_characters"))[0];
      return rows.every(([, id]) => listed.includes(`"${id}"`));
    });
  }, 240_000);
  afterAll(async () => {
    await s?.quit();
  });

  test.each(rows)("%s: refused or drawn, the avatar answering all the while, its web process under 1 GB", async (what, id) => {
    const { driver } = s!.app;
    // A command's report clears the last row's error, so that this row's refusal is its own.
    await s!.tool("set_expression", { expression: "neutral" });
    const before = (await until(driver, "the last error cleared", async () => {
      const now = await s!.reported();
      return now.error === null ? now : null;
    })).character?.id;
    s!.peakMb = 0;
    await s!.choose(id);
    // While the painter works the page answers: a speech bubble shows.
    const text = `still here for ${id}`;
    expect((await s!.tool("say", { text }))[1]).toBe(false);
    await until(driver, "the bubble", async () => driver.executeScript<boolean>((t: string) => document.getElementById("bubble")?.textContent === t, text));
    const outcome = await until(driver, "the character drawn or refused", async () => {
      const now = await s!.reported();
      if (now.character?.id === id) return "drawn";
      return now.error?.startsWith("Character package is invalid:") ? "refused" : null;
    }, 60_000);
    if (DRAWN.has(what)) expect(outcome).toBe("drawn");
    if (REFUSED.has(what)) expect(outcome).toBe("refused");
    // Refused, the character on screen stays.
    if (outcome === "refused") expect((await s!.reported()).character?.id).toBe(before);
    expect(s!.peakMb).toBeLessThan(1024);
  }, 120_000);
});
