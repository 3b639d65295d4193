// Shared harness for page tests: a Vite dev server over ui/ and Debian's Chromium through playwright-core.
import { chromium, type Browser, type Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

// Every dependency a page may import, bundled once when the server starts. Without this Vite finds
// dependencies while pages load, re-bundles, and a page can be left holding outdated modules.
const PREBUNDLED = ["pixi.js", "pixi.js/unsafe-eval", "fflate", "zod", "react", "react-dom", "react-dom/client", "react/jsx-runtime", "react/jsx-dev-runtime", "zustand", "zustand/vanilla", "three", "three/examples/jsm/loaders/GLTFLoader.js", "@pixiv/three-vrm"];

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--use-gl=swiftshader",
  "--enable-unsafe-swiftshader",
  "--autoplay-policy=no-user-gesture-required",
];

export interface Harness {
  server: ViteDevServer;
  browser: Browser;
  baseUrl: string;
  open(path: string): Promise<Page>;
  close(): Promise<void>;
}

export async function startHarness(): Promise<Harness> {
  const server = await createServer({
    root: resolve(__dirname, ".."),
    configFile: resolve(__dirname, "../vite.config.ts"),
    logLevel: "error",
    // A private cache per server: test files and concurrent runs never share half-written bundles.
    cacheDir: mkdtempSync(join(tmpdir(), "vellora-vite-")),
    optimizeDeps: {
      entries: ["index.html", "settings.html", "tracker.html", "browser/pages/*.html"],
      include: PREBUNDLED,
      noDiscovery: true,
    },
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("vite dev server has no port");
  const baseUrl = `http://127.0.0.1:${address.port}`;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    server,
    browser,
    baseUrl,
    async open(path: string) {
      const page = await browser.newPage();
      await page.goto(baseUrl + path);
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
