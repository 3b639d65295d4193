// What the page benchmarks share: Vite's dev server over the pages on a free loopback port, and
// Debian's Chromium through playwright-core, drawing WebGL with SwiftShader.
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

/** Starts Vite's dev server with `config` (its `server` options added to the defaults); gives it and its address. */
export async function servePages(ui, config) {
  const require = createRequire(join(ui, "package.json"));
  const { createServer } = await import(pathToFileURL(require.resolve("vite")).href);
  const server = await createServer({ ...config, server: { host: "127.0.0.1", port: 0, hmr: false, ...config.server } });
  await server.listen();
  return { server, base: `http://127.0.0.1:${server.httpServer.address().port}` };
}

/** Debian's Chromium, headless, WebGL drawn by SwiftShader (CHROMIUM_PATH names another). */
export async function launchChromium(ui) {
  const require = createRequire(join(ui, "package.json"));
  const playwright = await import(pathToFileURL(require.resolve("playwright-core")).href);
  const chromium = playwright.chromium ?? playwright.default.chromium;
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking"],
  });
}
