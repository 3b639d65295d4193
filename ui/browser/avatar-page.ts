// Helpers for the avatar window tests: the page in preview mode, and a second page of the same
// origin that talks to it over the preview's broadcast channel, as the other windows would.
import type { BrowserContext, Page } from "playwright-core";
import type { Harness } from "./harness";

export interface Report {
  character: { id: string } | null;
  error: string | null;
  expression: string | null;
  palette: { key: string; value: string }[];
  slots: { id: string; value: string; variants: { id: string }[] }[];
  params: { id: string }[];
  characters: { id: string }[];
}

export interface Remote {
  page: Page;
  reports(): Promise<Report[]>;
  /** Resolves with the first report after the `after`-th one that passes `match`. */
  waitReport(after: number, match?: (r: Report) => boolean, timeout?: number): Promise<Report>;
  command(cmd: Record<string, unknown>): Promise<void>;
  /** Announces an event to the page, as another window would. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Stores a settings document and announces it, as the back end does after "set_config". */
  configure(doc: Record<string, unknown>): Promise<void>;
}

export async function openRemote(context: BrowserContext, baseUrl: string): Promise<Remote> {
  const page = await context.newPage();
  await page.goto(baseUrl + "/browser/pages/remote.html");
  await page.evaluate(() => {
    const w = window as unknown as { reports: unknown[]; channel: BroadcastChannel };
    w.reports = [];
    w.channel = new BroadcastChannel("vask");
    w.channel.onmessage = (m: MessageEvent) => {
      if (m.data?.event === "vask://state") w.reports.push(m.data.payload);
    };
  });
  const reports = () => page.evaluate(() => (window as unknown as { reports: Report[] }).reports);
  const send = (event: string, payload: unknown) =>
    page.evaluate(([e, p]) => (window as unknown as { channel: BroadcastChannel }).channel.postMessage({ event: e, payload: p }), [event, payload] as const);
  return {
    page,
    reports,
    async waitReport(after, match = () => true, timeout = 20_000) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const all = await reports();
        const found = all.slice(after).find(match);
        if (found) return found;
        if (Date.now() > deadline) throw new Error(`no matching report; got ${JSON.stringify(all.slice(after).map((r) => [r.character?.id, r.error]))}`);
        await page.waitForTimeout(50);
      }
    },
    command: (cmd) => send("vask://command", cmd),
    emit: (event, payload = null) => send(event, payload),
    async configure(doc) {
      await page.evaluate((d) => localStorage.setItem("vask.config", JSON.stringify(d)), doc);
      await send("vask://config", doc);
    },
  };
}

/**
 * Opens the avatar page; `config` is the stored settings document it starts with, `search` the query
 * of its address (what the back end starts it with).
 */
export async function openAvatar(
  h: Harness,
  config: Record<string, unknown>,
  prepare?: (context: BrowserContext) => Promise<void>,
  search = "",
) {
  const context = await h.browser.newContext({ viewport: { width: 460, height: 460 } });
  await context.addInitScript((doc) => {
    if (!sessionStorage.getItem("seeded")) {
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem("vask.config", JSON.stringify(doc));
    }
  }, config);
  if (prepare) await prepare(context);
  const remote = await openRemote(context, h.baseUrl);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(h.baseUrl + "/" + search);
  return { context, page, remote, errors };
}

/** Waits for the page's start-up; on a cold Vite cache the first visit can hold outdated modules. */
export async function waitReady(page: Page, timeout = 30_000): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout });
      return;
    } catch (e) {
      if (attempt === 3) throw e;
      await page.reload();
    }
  }
}

/** Pixels that differ by more than a small tolerance between two PNG screenshots, inside a rectangle. */
export async function differingPixels(page: Page, a: Buffer, b: Buffer, rect: [number, number, number, number]): Promise<number> {
  return page.evaluate(
    async ([pa, pb, r]) => {
      const decode = async (b64: string) => {
        const img = new Image();
        img.src = `data:image/png;base64,${b64}`;
        await img.decode();
        const c = document.createElement("canvas");
        c.width = img.width;
        c.height = img.height;
        const ctx = c.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        return ctx.getImageData(r[0], r[1], r[2], r[3]).data;
      };
      const [x, y] = [await decode(pa), await decode(pb)];
      let n = 0;
      for (let i = 0; i < x.length; i += 4) {
        if (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) + Math.abs(x[i + 2] - y[i + 2]) > 48) n++;
      }
      return n;
    },
    [a.toString("base64"), b.toString("base64"), rect] as const,
  );
}
