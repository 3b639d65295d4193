// Vite over ui/ and Debian's Chromium on one of the picture pages under ui/browser/pages/, for the
// tools that draw the built-in characters with the real stage code.
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../../ui");
const uiRequire = createRequire(join(ui, "package.json"));
export const load = async (name) => import(pathToFileURL(uiRequire.resolve(name)).href);

/** Starts the server and the browser and opens `page` (a path under ui/) until it reports ready. */
export async function openPicturePage(page, viewport) {
  const { createServer } = await load("vite");
  const pw = await load("playwright-core");
  const chromium = pw.chromium ?? pw.default.chromium;
  const server = await createServer({
    root: ui,
    configFile: join(ui, "vite.config.ts"),
    logLevel: "error",
    // A cache of its own, so a dev server of another test run cannot re-optimise it underneath us.
    cacheDir: join(tmpdir(), `vellora-pictures-vite-${page.replace(/\W+/g, "-")}`),
    optimizeDeps: { entries: [page] },
    server: { host: "127.0.0.1", port: 0, hmr: false },
  });
  await server.listen();
  const base = `http://127.0.0.1:${server.httpServer.address().port}`;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking"],
  });
  const tab = await browser.newPage(viewport ? { viewport } : {});
  const errors = [];
  tab.on("pageerror", (e) => errors.push(String(e)));
  // Without hot reload the page does not follow Vite's re-optimisation of dependencies on a cold
  // cache, so load it again until it comes up.
  for (let attempt = 1; ; attempt++) {
    await tab.goto(`${base}/${page}`);
    try {
      await tab.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 40_000 });
      break;
    } catch (e) {
      if (attempt === 5) throw e;
    }
  }
  return {
    browser,
    page: tab,
    errors,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
