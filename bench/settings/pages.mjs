// Benchmark of the character and design pages in the real application (a build with tests on,
// started for automation by WebKitWebDriver, private XDG folders). Run inside an X session:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \
//     'openbox & xcompmgr & sleep 0.5; node bench/settings/pages.mjs [--runs 15]'
// Character grid: 50 small VRM models are imported first; each run opens the Character page from the
//   Start page and times the click to the frame after the 56 cards are in place. Reference: the same
//   for the Stream page, which asks the back end nothing.
// Design preview: each run moves the Head slider one step and times the change to the avatar
//   window's state report of the rebuilt character (the page waits 220 ms for the slider to settle,
//   then the avatar window builds and shows the design), and the part after the page sent the
//   design. Reference: an expression command's trip to the avatar window and back.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { By, startSession, switchToSettings } from "../webdriver_session.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

const runsArg = process.argv.indexOf("--runs");
const RUNS = runsArg >= 0 ? Number(process.argv[runsArg + 1]) : 15;
const IMPORTED = 50;
const build = process.env.BUILD_DIR ?? join(root, "build");
const binary = process.env.VELLORA_BIN ?? join(build, "src/vellora-test");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
};
const fmt = ({ min, median, max }) => `min ${min.toFixed(1)} / median ${median.toFixed(1)} / max ${max.toFixed(1)} ms`;

const { driver, stop } = await startSession({ binary });
const settingsWindow = () => switchToSettings(driver);

const nav = (label) => driver.findElement(By.xpath(`//nav//button[normalize-space(.)='${label}']`));

/** Clicks a navigation entry and times it, inside the page, to the frame after `ready` holds. */
async function timePage(label, ready) {
  await (await nav("Start here")).click();
  await sleep(200);
  return driver.executeAsyncScript(
    function (label, ready, done) {
      const button = [...document.querySelectorAll("nav button")].find((b) => b.textContent === label);
      const start = performance.now();
      button.click();
      const check = () => {
        if (document.querySelectorAll(ready.selector).length >= ready.count) requestAnimationFrame(() => done(performance.now() - start));
        else requestAnimationFrame(check);
      };
      check();
    },
    label,
    ready,
  );
}

try {
  await settingsWindow();
  for (let i = 0; i < 100 && (await driver.executeScript(() => document.documentElement.dataset.ready)) !== "1"; i++) await sleep(100);

  // Fifty small models, imported the way the page imports: raw bytes with the id and name headers.
  await driver.executeAsyncScript(
    function (count, done) {
      const glb = (name) => {
        const json = new TextEncoder().encode(JSON.stringify({ asset: { version: "2.0" }, extensions: { VRMC_vrm: { meta: { name } } } }).padEnd(256, " "));
        const out = new Uint8Array(20 + json.length);
        const view = new DataView(out.buffer);
        view.setUint32(0, 0x46546c67, true);
        view.setUint32(4, 2, true);
        view.setUint32(8, out.length, true);
        view.setUint32(12, json.length, true);
        view.setUint32(16, 0x4e4f534a, true);
        out.set(json, 20);
        return out;
      };
      const ipc = window.__VELLORA_IPC__;
      (async () => {
        for (let i = 0; i < count; i++) {
          const name = `Model ${String(i).padStart(2, "0")}`;
          await ipc.invoke("import_character", glb(name), { headers: { "x-vask-id": `vrm.model-${i}`, "x-vask-name": encodeURIComponent(name) } });
        }
      })().then(() => done(null), (e) => done(String(e)));
    },
    IMPORTED,
  );

  const grid = [];
  const reference = [];
  const listing = [];
  for (let run = 0; run < RUNS + 1; run++) {
    const g = await timePage("Character", { selector: ".card", count: 6 + IMPORTED });
    const r = await timePage("Stream", { selector: "main .section", count: 2 });
    const l = await driver.executeAsyncScript(function (done) {
      const start = performance.now();
      window.__VELLORA_IPC__.invoke("list_characters").then(() => done(performance.now() - start), () => done(-1));
    });
    if (run > 0) {
      grid.push(g);
      reference.push(r);
      listing.push(l);
    }
  }
  const gs = stats(grid);
  const rs = stats(reference);
  console.log(`runs: ${RUNS}`);
  console.log(`character grid, 6 built-in + ${IMPORTED} imported (click to drawn): ${fmt(gs)}`);
  console.log(`  of which the back end's list of the 56 characters: ${fmt(stats(listing))}`);
  console.log(`reference, Stream page (click to drawn): ${fmt(rs)}`);
  console.log(`grid / reference, median: ${(gs.median / rs.median).toFixed(2)}`);

  // Design preview.
  await (await nav("Design your own")).click();
  await sleep(3000); // the first design loads the designer kit and the 3D module
  const change = [];
  const afterSend = [];
  const trip = [];
  for (let run = 0; run < RUNS + 1; run++) {
    const timing = await driver.executeAsyncScript(function (run, done) {
      const ipc = window.__VELLORA_IPC__;
      // The IPC object is frozen: the page learns that the design went out from the command's echo
      // (every window hears "vask://command", the sender too).
      let sent = 0;
      const slider = document.querySelector('input[type="range"][aria-label="Head"]');
      let start = 0;
      const stops = [];
      Promise.all([
        ipc.listen("vask://command", (message) => {
          if (sent === 0 && message.payload && message.payload.type === "design") sent = performance.now();
        }),
        ipc.listen("vask://state", () => {
          if (sent === 0) return;
          const end = performance.now();
          for (const stop of stops) stop();
          done({ change: end - start, afterSend: end - sent });
        }),
      ]).then((unlisteners) => {
          stops.push(...unlisteners);
          const value = run % 2 === 0 ? "1.01" : "1.00";
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(slider, value);
          start = performance.now();
          slider.dispatchEvent(new Event("input", { bubbles: true }));
        });
    }, run);
    const reference = await driver.executeAsyncScript(function (done) {
      const ipc = window.__VELLORA_IPC__;
      let start = 0;
      let stop = () => {};
      ipc
        .listen("vask://state", () => {
          stop();
          done(performance.now() - start);
        })
        .then((unlisten) => {
          stop = unlisten;
          start = performance.now();
          ipc.emit("vask://command", { type: "expression", id: null });
        });
    });
    if (run > 0) {
      change.push(timing.change);
      afterSend.push(timing.afterSend);
      trip.push(reference);
    }
    await sleep(300);
  }
  const cs = stats(change);
  const ss = stats(afterSend);
  const ts = stats(trip);
  console.log(`design preview, slider change to the avatar's report: ${fmt(cs)}`);
  console.log(`  of which after the page sent the design (build and show): ${fmt(ss)}`);
  console.log(`reference, an expression command to the avatar and back: ${fmt(ts)}`);
  console.log(`build and show / reference, median: ${(ss.median / ts.median).toFixed(2)}`);
} finally {
  await stop();
}
