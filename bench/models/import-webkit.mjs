// The 30 MB model of the page test imported through the Character page of the real application (a
// build with tests on, started for automation by WebKitWebDriver). Run inside an X session:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \
//     'openbox & xcompmgr & sleep 0.5; cd ui && node ../bench/models/import-webkit.mjs [--runs 3]'
// Each run picks the file and measures, up to the moment the page sends it to the back end: the
// time from the pick, the longest the page's thread went without answering a 10 ms timer (its
// longest task), and the growth of the peak resident memory of the program's web processes (the
// largest one, the settings window's, and all together).
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { arg, stats } from "../page_browser.mjs";
import { writeLargeModel } from "./large-model.mjs";
import { By, startSession, switchToSettings } from "../webdriver_session.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const RUNS = Number(arg("--runs", "3"));
const binary = process.env.VELLORA_BIN ?? join(process.env.BUILD_DIR ?? join(ui, "../build"), "src/vellora-test");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const { folder, file } = await writeLargeModel(ui);

/** Peak resident memory (kB) of each web process. */
function webProcesses() {
  const peaks = new Map();
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      peaks.set(pid, Number(/^VmHWM:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]));
    } catch {
      // Ended meanwhile.
    }
  }
  return peaks;
}

const { driver, stop } = await startSession({ binary, config: { language: "en", character: "vask.kuro" } });
const results = { ms: [], longestTask: [], settingsMb: [], allMb: [] };
try {
  await switchToSettings(driver);
  for (let i = 0; i < 300 && (await driver.executeScript(() => document.documentElement.dataset.ready)) !== "1"; i++) await sleep(100);
  await driver.findElement(By.xpath("//nav//button[normalize-space(.)='Character']")).click();
  for (let run = 0; run < RUNS; run++) {
    await sleep(1500);
    await driver.executeScript(() => {
      const w = window;
      w.__gaps = { last: performance.now(), most: 0 };
      w.__timer = setInterval(() => {
        const now = performance.now();
        w.__gaps.most = Math.max(w.__gaps.most, now - w.__gaps.last);
        w.__gaps.last = now;
      }, 10);
      w.__sent = null;
      if (!w.__fetchWrapped) {
        w.__fetchWrapped = true;
        const original = window.fetch.bind(window);
        window.fetch = (input, init) => {
          if (String(input).includes("import_character") && w.__sent === null) {
            w.__sent = performance.now();
            w.__gapsAtSend = w.__gaps.most;
          }
          return original(input, init);
        };
      }
      w.__picked = performance.now();
    });
    const before = webProcesses();
    await driver.executeScript(() => document.querySelector('input[type="file"]').removeAttribute("hidden"));
    await driver.findElement(By.css('input[type="file"]')).sendKeys(file);
    let sent = null;
    for (let i = 0; i < 1200 && sent === null; i++) {
      await sleep(100);
      sent = await driver.executeScript(() => (window.__sent === null ? null : { ms: window.__sent - window.__picked, gap: window.__gapsAtSend }));
    }
    const after = webProcesses();
    await driver.executeScript(() => clearInterval(window.__timer));
    if (!sent) throw new Error("the page never sent the model to the back end");
    const growth = [...after].map(([pid, kb]) => (kb - (before.get(pid) ?? kb)) / 1024);
    results.ms.push(sent.ms);
    results.longestTask.push(sent.gap);
    results.settingsMb.push(Math.max(...growth));
    results.allMb.push(growth.reduce((a, b) => a + b, 0));
    console.log(`run ${run + 1}: ${sent.ms.toFixed(0)} ms to send, longest task ${sent.gap.toFixed(0)} ms, peak memory +${Math.max(...growth).toFixed(0)} MB (all web processes +${growth.reduce((a, b) => a + b, 0).toFixed(0)} MB)`);
  }
  for (const [what, list] of Object.entries(results)) {
    const s = stats(list);
    console.log(`${what}: min ${s.min.toFixed(0)} / median ${s.median.toFixed(0)} / max ${s.max.toFixed(0)}`);
  }
} finally {
  await stop();
  rmSync(folder, { recursive: true, force: true });
}
