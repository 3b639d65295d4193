// The settings page as the desktop application runs it, in Chromium: a stand-in for the shell's page
// IPC that keeps the settings document, answers the commands the pages use and delivers events
// the way the back end does. Tests read what was called from window.fake.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import type { Harness } from "./harness";

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
  headers?: Record<string, string>;
}

export interface FakeOptions {
  stored?: Record<string, unknown>;
  account?: { signedIn: boolean; email: string; device: string };
  products?: unknown[];
  /** The avatar window's state report ("get_state"). */
  state?: unknown;
  /** The live status ("get_live_status"); by default only the MCP server, switched off. */
  liveStatus?: unknown;
}

export const PRODUCTS = [
  { id: "p.fox", kind: "model", title: "Foxy", description: "A quick orange fox", tags: ["animal"], format: "3d", gallery: 2, hasPreview: true, featured: true, author: "Ana" },
  { id: "p.cat", kind: "model", title: "Catty", description: "", tags: ["sleepy", "grey"], hasPreview: true },
  { id: "p.box", kind: "bundle", title: "Box", description: "", tags: [] },
];

function installFakeIpc(options: Required<FakeOptions>): void {
  type Handler = (record: { event: string; payload: unknown }) => void;
  const listeners: Record<string, Handler[]> = {};
  const fake = {
    calls: [] as { command: string; args: Record<string, unknown>; headers?: Record<string, string> }[],
    emits: [] as { event: string; payload: unknown }[],
  };
  (window as unknown as { fake: typeof fake }).fake = fake;
  let stored: Record<string, unknown> = options.stored;
  let account = options.account;
  let token = "a".repeat(64);
  const deliver = (event: string, payload: unknown) => {
    for (const handler of listeners[event] ?? []) handler({ event, payload: JSON.parse(JSON.stringify(payload)) });
  };
  const port = () => ((stored.live as { mcp?: { port?: number } } | undefined)?.mcp?.port ?? 47821);
  const info = () => ({ url: `http://127.0.0.1:${port()}/mcp`, token, eventUrl: `http://127.0.0.1:${port()}/event?key=k` });
  const picture = () => fetch("/thumbs/vask.miso.png").then((r) => r.arrayBuffer());
  // The user's own characters, kept the way the back end keeps them.
  const own: { entry: { id: string; name: string; source: string; kind: string }; bytes: Uint8Array }[] = [];
  const asBytes = (body: unknown) => (body instanceof Uint8Array ? body : new Uint8Array(body as ArrayBuffer));
  const accountChanged = () => setTimeout(() => deliver("vask://account", account), 0);
  const answers: Record<string, (args: Record<string, unknown>, headers?: Record<string, string>) => unknown> = {
    get_config: () => stored,
    set_config: (args) => {
      stored = { ...stored, ...(args.patch as object) };
      setTimeout(() => deliver("vask://config", stored), 0);
      return stored;
    },
    get_state: () => options.state,
    get_account: () => account,
    set_ui_language: () => null,
    update_check: () => ({ current: "1.0.0", available: true, version: "1.1.0", notes: null, manual: false }),
    update_install: () => Promise.reject("The update could not be installed: the signature does not match."),
    update_open_page: () => null,
    store_list: () => ({ products: options.products }),
    store_preview: picture,
    store_gallery: picture,
    get_mcp_info: () => info(),
    get_live_status: () => options.liveStatus ?? { mcp: { state: "off", error: null, port: port() } },
    trigger_event: () => null,
    list_characters: () => own.map((c) => c.entry),
    read_character: (args) => {
      const found = own.find((c) => c.entry.id === args.id);
      return found ? found.bytes.slice().buffer : Promise.reject("not-ours");
    },
    import_character: (body, headers = {}) => {
      const bytes = asBytes(body);
      const id = headers["x-vask-id"] ?? "";
      const name = decodeURIComponent(headers["x-vask-name"] ?? "");
      const kind = bytes[0] === 0x67 ? "3d" : "2d";
      const at = own.findIndex((c) => c.entry.id === id);
      if (at >= 0) own.splice(at, 1);
      own.push({ entry: { id, name, source: "installed", kind }, bytes });
      own.sort((a, b) => (a.entry.id < b.entry.id ? -1 : 1));
      accountChanged();
      return null;
    },
    remove_character: (args) => {
      const at = own.findIndex((c) => c.entry.id === args.id);
      if (at < 0) return Promise.reject("Only imported characters can be removed here.");
      own.splice(at, 1);
      accountChanged();
      return null;
    },
    regenerate_mcp_token: () => {
      token = "b".repeat(64);
      return info();
    },
    account_login: (args) => {
      account = { signedIn: true, email: String(args.email), device: "test" };
      return account;
    },
    account_logout: () => {
      account = { signedIn: false, email: "", device: "test" };
      return account;
    },
    open_reset_page: () => null,
    // The painter's stand-in reads nothing: each picture of the job is answered as not readable.
    draw_pictures: (args) => {
      const job = args as unknown as Uint8Array;
      return new Uint8Array(new DataView(job.buffer, job.byteOffset).getUint32(4, true)).fill(1).buffer;
    },
  };
  (window as unknown as { __VELLORA_IPC__: unknown }).__VELLORA_IPC__ = {
    async invoke(command: string, args: Record<string, unknown> = {}, options?: { headers?: Record<string, string> }) {
      const raw = args instanceof Uint8Array || args instanceof ArrayBuffer;
      fake.calls.push(raw ? { command, args: { bytes: (args as Uint8Array).byteLength }, headers: options?.headers } : { command, args });
      const answer = answers[command];
      if (!answer) throw `unknown command ${command}`;
      return answer(args, options?.headers);
    },
    async listen(event: string, handler: Handler) {
      (listeners[event] ??= []).push(handler);
      return () => {
        listeners[event] = (listeners[event] ?? []).filter((h) => h !== handler);
      };
    },
    async emit(event: string, payload: unknown) {
      fake.emits.push({ event, payload });
      deliver(event, payload);
    },
    async startDragging() {},
  };
}

/** Opens the settings page in desktop mode (with the stand-in IPC), or in browser preview. */
export async function openSettings(h: Harness, options: FakeOptions | "preview" = {}): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await h.browser.newContext({ viewport: { width: 980, height: 680 } });
  if (options !== "preview") {
    await context.addInitScript(installFakeIpc, {
      stored: options.stored ?? {},
      account: options.account ?? { signedIn: false, email: "", device: "test" },
      products: options.products ?? PRODUCTS,
      state: options.state ?? { character: { id: "vask.kuro", name: "Kuro" } },
      liveStatus: options.liveStatus ?? null,
    });
  }
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(h.baseUrl + "/settings.html");
  return { context, page, errors };
}

export async function calls(page: Page): Promise<FakeCall[]> {
  return page.evaluate(() => (window as unknown as { fake: { calls: FakeCall[] } }).fake.calls);
}

/** The events the page emitted (character commands among them), oldest first. */
export async function emits(page: Page): Promise<{ event: string; payload: unknown }[]> {
  return page.evaluate(() => (window as unknown as { fake: { emits: { event: string; payload: unknown }[] } }).fake.emits);
}

const AXE_SOURCE = readFileSync(resolve(__dirname, "../node_modules/axe-core/axe.min.js"), "utf8");

/** axe-core's serious and critical violations on the page as it is now: "rule: target". */
export async function seriousViolations(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: AXE_SOURCE });
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document, options: object): Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const result = await axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`));
  });
}
