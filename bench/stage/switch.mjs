// Switching between the built-in 2D characters in the real application, this tree's pages (part
// pictures drawn by the painter program) against a reference revision's pages (drawn in the page),
// both run by this tree's test program. Run inside an X session, for example:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \
//     'openbox & xcompmgr & sleep 0.5; node bench/stage/switch.mjs [--reference REV] [--rounds 5] [--switches 12]'
// Each round starts the program once with each build of the pages (in alternating order), switches
// through Miso, Bolt and Kuro once unmeasured, then `switches` times more, each timed in the avatar
// page from "set_config" to the character drawn: the later of its state report and the page's last
// canvas drawing (the part pictures are put on the stage's atlas pages with drawImage at the end of
// every drawing job). This tree reports a 2D character once it is drawn; the reference reported it
// before its pictures were drawn, in the page, so its report alone understates its switch. The ratio
// this/reference of each character's median is taken round by round; printed are min/median/max of
// the ratios and of each tree's medians, and for the reference also the time to its report.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { arg, stats } from "../page_browser.mjs";
import { startSession } from "../webdriver_session.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const git = (...args) => execFileSync("git", args, { cwd: root, encoding: "utf8" }).trim();
const REFERENCE = arg("--reference", git("merge-base", "HEAD", "main"));
const ROUNDS = Number(arg("--rounds", "5"));
const SWITCHES = Number(arg("--switches", "12"));
const binary = process.env.VELLORA_BIN ?? join(process.env.BUILD_DIR ?? join(root, "build"), "src/vellora-test");
const CHARACTERS = ["vask.miso", "vask.bolt", "vask.kuro"];

/** The reference revision's pages, built with this tree's installed modules. */
function referencePages() {
  const work = mkdtempSync(join(tmpdir(), "vellora-bench-switch-"));
  execFileSync("sh", ["-c", `git archive "$1" ui | tar -x -C "$2"`, "sh", REFERENCE, work], { cwd: root });
  symlinkSync(join(root, "ui/node_modules"), join(work, "ui/node_modules"));
  execFileSync("npx", ["vite", "build", "--logLevel", "error", "--outDir", join(work, "dist")], { cwd: join(work, "ui"), stdio: "inherit" });
  return { work, pages: join(work, "dist") };
}

/** Notes the time of the page's every canvas drawing. */
async function watchDrawing(driver) {
  await driver.executeScript(() => {
    const drawImage = CanvasRenderingContext2D.prototype.drawImage;
    window.__lastDrawing = 0;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
      window.__lastDrawing = performance.now();
      return drawImage.apply(this, args);
    };
  });
}

/**
 * Milliseconds from asking for `id` to its state report and to its pictures drawn, timed in the avatar
 * page. Drawing has ended once the page has drawn nothing for QUIET ms.
 */
async function switchTo(driver, id) {
  return driver.executeAsyncScript(function (id, quiet, done) {
    const ipc = window.__VELLORA_IPC__;
    const start = performance.now();
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    (async () => {
      await ipc.invoke("set_config", { patch: { character: id } });
      let reported;
      for (;;) {
        const state = await ipc.invoke("get_state");
        if (state?.character?.id === id) {
          if (state.error !== null) return done(`error: ${state.error}`);
          reported = performance.now();
          break;
        }
        await sleep(2);
      }
      while (performance.now() - Math.max(window.__lastDrawing, reported) < quiet) await sleep(20);
      done({ reported: reported - start, drawn: Math.max(window.__lastDrawing, reported) - start });
    })().catch((e) => done(`error: ${e}`));
  }, id, QUIET);
}
const QUIET = 500;

/** Each character's median switch time with one build of the pages. */
async function measure(pages) {
  const env = pages ? { VELLORA_TEST_PAGES: pages } : {};
  const { driver, stop } = await startSession({ binary, config: { language: "en", character: "vask.kuro", openSettingsOnStart: false }, env });
  try {
    await driver.manage().setTimeouts({ script: 120_000 });
    // The avatar window is the only one open; its page has started once it says so.
    await driver.switchTo().window((await driver.getAllWindowHandles())[0]);
    while (!(await driver.executeScript(() => document.documentElement.dataset.ready === "1"))) await new Promise((r) => setTimeout(r, 100));
    await watchDrawing(driver);
    const times = Object.fromEntries(CHARACTERS.map((id) => [id, { reported: [], drawn: [] }]));
    for (let i = 0; i < CHARACTERS.length + SWITCHES; i++) {
      const id = CHARACTERS[i % CHARACTERS.length];
      const measured = await switchTo(driver, id);
      if (typeof measured === "string") throw new Error(`${id}: ${measured}`);
      if (i < CHARACTERS.length) continue;
      times[id].reported.push(measured.reported);
      times[id].drawn.push(measured.drawn);
    }
    return Object.fromEntries(CHARACTERS.map((id) => [id, { reported: stats(times[id].reported).median, drawn: stats(times[id].drawn).median }]));
  } finally {
    await stop();
  }
}

const { work, pages } = referencePages();
const fmt = (list, digits, unit = "") => {
  const { min, median, max } = stats(list);
  return `${min.toFixed(digits)}/${median.toFixed(digits)}/${max.toFixed(digits)}${unit}`;
};
try {
  const lists = () => Object.fromEntries(CHARACTERS.map((id) => [id, []]));
  const ratios = lists(), ours = lists(), theirs = lists(), theirReports = lists();
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ["reference", "this"] : ["this", "reference"];
    const result = {};
    for (const tree of order) result[tree] = await measure(tree === "this" ? null : pages);
    for (const id of CHARACTERS) {
      ratios[id].push(result.this[id].drawn / result.reference[id].drawn);
      ours[id].push(result.this[id].drawn);
      theirs[id].push(result.reference[id].drawn);
      theirReports[id].push(result.reference[id].reported);
    }
    console.log(`round ${round + 1}: ${CHARACTERS.map((id) => `${id} ${result.this[id].drawn.toFixed(0)} ms / ${result.reference[id].drawn.toFixed(0)} ms`).join(", ")}`);
  }
  console.log(`reference ${REFERENCE}; ${ROUNDS} rounds of ${SWITCHES} switches; drawn; min/median/max`);
  for (const id of CHARACTERS)
    console.log(
      `${id}: ratio this/reference ${fmt(ratios[id], 2)}; this tree ${fmt(ours[id], 0, " ms")}; ` +
        `reference ${fmt(theirs[id], 0, " ms")} (its report ${fmt(theirReports[id], 0, " ms")})`,
    );
} finally {
  rmSync(work, { recursive: true, force: true });
}
