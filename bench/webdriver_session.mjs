// The application (a build with tests on) started for automation by WebKitWebDriver, with private
// XDG folders and a settings document of the benchmark's choice, for the benchmarks that drive its
// pages.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(join(root, "ui/package.json"));
export const { Builder, By } = await import(pathToFileURL(require.resolve("selenium-webdriver")).href);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const port = server.address().port;
      server.close(() => done(port));
    });
  });
}

/**
 * Starts the program at `binary` with `config` as its "config.json" and `env` added to the
 * environment; resolves to the WebDriver session, the environment and a function that ends both
 * and removes the folders.
 */
export async function startSession({ binary, config = { language: "en" }, env: extra = {} }) {
  const home = mkdtempSync(join(tmpdir(), "vellora-bench-session-"));
  const env = { ...process.env, ...extra };
  for (const name of ["XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"]) {
    env[name] = join(home, name.toLowerCase());
    mkdirSync(env[name], { mode: 0o700 });
  }
  mkdirSync(join(env.XDG_DATA_HOME, "app.vellora.desktop"), { mode: 0o700 });
  writeFileSync(join(env.XDG_DATA_HOME, "app.vellora.desktop/config.json"), JSON.stringify(config));
  const port = await freePort();
  const driverProcess = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const stop = async (driver) => {
    await driver?.quit().catch(() => {});
    driverProcess.kill();
    rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  };
  try {
    for (let i = 0; i < 400; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {
        await sleep(50);
      }
    }
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "vellora", "webkitgtk:browserOptions": { binary, args: ["--automation"] } })
      .build();
    return { driver, env, stop: () => stop(driver) };
  } catch (error) {
    await stop(null);
    throw error;
  }
}

/** Switches the session to the settings window once it is open. */
export async function switchToSettings(driver) {
  for (;;) {
    for (const handle of await driver.getAllWindowHandles()) {
      await driver.switchTo().window(handle);
      if (new URL(await driver.getCurrentUrl()).pathname === "/settings.html") return;
    }
    await sleep(100);
  }
}
