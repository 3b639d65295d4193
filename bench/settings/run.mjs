// Benchmark of opening the settings window in the real application (a build with tests on, started
// for automation by WebKitWebDriver, private XDG folders). Run inside an X session, for example:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \
//     'openbox & xcompmgr & sleep 0.5; node bench/settings/run.mjs [--runs 15]'
// Each run closes the settings window, sends "open_settings" from the avatar window, and times:
//   window: from the command to the new page's navigation start (a window, a web view, a page load);
//   drawn:  from navigation start to the Start page's first frame with its data ("settings-drawn"),
//           split at DOMContentLoaded (the page's scripts loaded and run).
// Also prints the size of the settings page's bundle beside the avatar page's, raw and gzip.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(root, "ui/package.json"));
const { Builder } = await import(pathToFileURL(require.resolve("selenium-webdriver")).href);

const runsArg = process.argv.indexOf("--runs");
const RUNS = runsArg >= 0 ? Number(process.argv[runsArg + 1]) : 15;
const build = process.env.BUILD_DIR ?? join(root, "build");
const binary = process.env.VELLORA_BIN ?? join(build, "src/vellora-test");

function bundleSizes() {
  const dist = join(build, "src/assets/ui-dist");
  const folder = join(dist, "assets");
  const html = (name) => readFileSync(join(dist, `${name}.html`), "utf8");
  const sizes = (page) => {
    const files = [...html(page).matchAll(/(?:src|href)="\/assets\/([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
    let raw = 0;
    let gzip = 0;
    for (const file of files) {
      const bytes = readFileSync(join(folder, file));
      raw += bytes.length;
      gzip += gzipSync(bytes).length;
    }
    return { files: files.length, raw, gzip };
  };
  return { settings: sizes("settings"), avatar: sizes("index") };
}

const port = await new Promise((done) => {
  const server = createServer();
  server.listen(0, "127.0.0.1", () => {
    const p = server.address().port;
    server.close(() => done(p));
  });
});
const home = mkdtempSync(join(tmpdir(), "vellora-bench-settings-"));
const env = { ...process.env };
for (const name of ["XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"]) {
  env[name] = join(home, name.toLowerCase());
  mkdirSync(env[name], { mode: 0o700 });
}
mkdirSync(join(env.XDG_DATA_HOME, "app.vellora.desktop"), { mode: 0o700 });
writeFileSync(join(env.XDG_DATA_HOME, "app.vellora.desktop/config.json"), JSON.stringify({ openSettingsOnStart: false }));
const driverProcess = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
for (let i = 0; i < 200; i++) {
  try {
    if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
  } catch {
    await sleep(50);
  }
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
};
const fmt = ({ min, median, max }) => `min ${min.toFixed(0)} / median ${median.toFixed(0)} / max ${max.toFixed(0)} ms`;

const driver = await new Builder()
  .usingServer(`http://127.0.0.1:${port}`)
  .withCapabilities({ browserName: "vellora", "webkitgtk:browserOptions": { binary, args: ["--automation"] } })
  .build();
try {
  const avatar = (await driver.getAllWindowHandles())[0];
  const windowTimes = [];
  const drawnTimes = [];
  const loadedTimes = [];
  for (let run = 0; run < RUNS + 1; run++) {
    await driver.switchTo().window(avatar);
    const before = new Set(await driver.getAllWindowHandles());
    const sent = await driver.executeScript(() => {
      const at = performance.timeOrigin + performance.now();
      window.__VELLORA_IPC__.invoke("open_settings");
      return at;
    });
    let settings;
    while (!settings) {
      settings = (await driver.getAllWindowHandles()).find((h) => !before.has(h));
      if (!settings) await sleep(25);
    }
    await driver.switchTo().window(settings);
    // Waits inside the page, so the test's polling does not compete with the page for the machine.
    const marks = await driver.executeAsyncScript(function (done) {
      const report = () => {
        const drawn = performance.getEntriesByName("settings-drawn")[0];
        if (!drawn) return false;
        const navigation = performance.getEntriesByType("navigation")[0];
        done({ origin: performance.timeOrigin, drawn: drawn.startTime, loaded: navigation?.domContentLoadedEventEnd ?? 0 });
        return true;
      };
      if (!report()) new PerformanceObserver((list, observer) => report() && observer.disconnect()).observe({ entryTypes: ["mark"] });
    });
    if (run > 0) {
      // The first run warms the web process pool and the caches; it is left out.
      windowTimes.push(marks.origin - sent);
      drawnTimes.push(marks.drawn);
      loadedTimes.push(marks.loaded);
    }
    await driver.close();
  }
  const w = stats(windowTimes);
  const d = stats(drawnTimes);
  console.log(`runs: ${RUNS}`);
  console.log(`window (open_settings to navigation start): ${fmt(w)}`);
  console.log(`drawn (navigation start to the Start page with its data): ${fmt(d)}`);
  console.log(`  of which the page's scripts loaded and run (DOMContentLoaded): ${fmt(stats(loadedTimes))}`);
  console.log(`  and the data asked for and drawn: ${fmt(stats(drawnTimes.map((t, i) => t - loadedTimes[i])))}`);
  console.log(`open_settings to drawn, median: ${(w.median + d.median).toFixed(0)} ms; drawn / window: ${(d.median / w.median).toFixed(2)}`);
  const sizes = bundleSizes();
  const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
  console.log(`settings bundle: ${sizes.settings.files} files, ${kb(sizes.settings.raw)} (gzip ${kb(sizes.settings.gzip)})`);
  console.log(`avatar bundle:   ${sizes.avatar.files} files, ${kb(sizes.avatar.raw)} (gzip ${kb(sizes.avatar.gzip)})`);
  console.log(`settings / avatar, gzip: ${(sizes.settings.gzip / sizes.avatar.gzip).toFixed(2)}`);
} finally {
  await driver.quit().catch(() => {});
  driverProcess.kill();
  rmSync(home, { recursive: true, force: true });
}
