// What the page benchmarks share: their command-line options, the pages' modules loaded in Node
// through Vite, Vite's dev server over the pages on a free loopback port, and Debian's Chromium
// through playwright-core, drawing WebGL with SwiftShader.
import { execFileSync } from "node:child_process";
import { mkdtempSync, symlinkSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

/** The value after `--name` on the command line, or `fallback`. */
export function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

/** Min, median (the lower of the middle two) and max of a list of numbers. */
export function stats(list) {
  const s = [...list].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor((s.length - 1) / 2)], max: s[s.length - 1] };
}

/**
 * The pages' sources at `revision` of the repository holding `ui`, in a fresh temporary folder
 * beside this tree's installed modules: `folder` to remove afterwards, `root` to load them from.
 */
export function pagesAt(ui, revision) {
  const folder = mkdtempSync(join(tmpdir(), "vellora-bench-reference-"));
  execFileSync("sh", ["-c", `git archive "$1" ui/src | tar -x -C "$2"`, "sh", revision, folder], { cwd: resolve(ui, "..") });
  symlinkSync(join(ui, "node_modules"), join(folder, "ui", "node_modules"));
  return { folder, root: join(folder, "ui") };
}

/** A package installed for the pages under `ui`. */
function importFromUi(ui, name) {
  return import(pathToFileURL(createRequire(join(ui, "package.json")).resolve(name)).href);
}

/** Vite in middleware mode over the pages under `root` (default `ui`): its ssrLoadModule loads them in Node. */
export async function moduleLoader(ui, root = ui) {
  const { createServer } = await importFromUi(ui, "vite");
  return createServer({ root, configFile: false, logLevel: "error", appType: "custom", server: { middlewareMode: true, hmr: false, ws: false } });
}

/** Starts Vite's dev server with `config` (its `server` options added to the defaults); gives it and its address. */
export async function servePages(ui, config) {
  const { createServer } = await importFromUi(ui, "vite");
  const server = await createServer({ ...config, server: { host: "127.0.0.1", port: 0, hmr: false, ...config.server } });
  await server.listen();
  return { server, base: `http://127.0.0.1:${server.httpServer.address().port}` };
}

/** Debian's Chromium, headless, WebGL drawn by SwiftShader (CHROMIUM_PATH names another). */
export async function launchChromium(ui) {
  const playwright = await importFromUi(ui, "playwright-core");
  const chromium = playwright.chromium ?? playwright.default.chromium;
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking"],
  });
}
