// The design page's preview in the real application (the test program, vellora-test, started for
// automation by WebKitWebDriver, private XDG folders, pages served from a folder). Run inside an X session:
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \
//     'openbox & xcompmgr & sleep 0.5; node bench/first_look/preview.mjs [--rounds 5] [--runs 6] [--pages main=DIR]'
// Each change is made on the Design page as a user makes it, and timed from the moment the page sends
// the design (after its 220 ms wait for the edit to settle; seen where its IPC hands the command to
// fetch) to the avatar window's state report of the design shown:
//   colour: the fur colour picked anew (a colour change);
//   headwear: another headwear chip (an accessory, a slot of the model);
//   head size: the Head slider moved one step (a change of shape).
// Reference, in the same session: an expression command sent from the same page, timed the same way.
// Every round starts the program once per build of the pages (ours, from --build, and each --pages
// NAME=DIR, for example main's built with `npx vite build --outDir DIR`), in alternating order; ratios
// to the reference are taken measurement by measurement, ratios between builds round by round.
import { loadavg, cpus } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { By, startSession, switchToSettings } from "../webdriver_session.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const ROUNDS = Number(option("--rounds", "5"));
const RUNS = Number(option("--runs", "6"));
const build = resolve(option("--build", process.env.BUILD_DIR ?? join(root, "build")));
const binary = join(build, "src/vellora-test");
const builds = [["ours", join(build, "src/assets/ui-dist")]];
process.argv.forEach((arg, i) => {
  if (arg === "--pages") builds.push(process.argv[i + 1].split("="));
});
const KINDS = ["colour", "headwear", "head size", "expression"];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const summary = (values, unit, digits = 1) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `${sorted[0].toFixed(digits)}/${median(sorted).toFixed(digits)}/${sorted.at(-1).toFixed(digits)} ${unit}`;
};

/** Starts the program with these pages; resolves to a driver on its settings window and a stop function. */
async function start(pages) {
  const { driver, stop } = await startSession({ binary, env: { VELLORA_TEST_PAGES: pages } });
  try {
    await driver.manage().setTimeouts({ implicit: 10_000, script: 60_000 });
    await switchToSettings(driver);
    while ((await driver.executeScript(() => document.documentElement.dataset.ready)) !== "1") await sleep(100);
    return { driver, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/**
 * Wraps the page's fetch, through which its IPC sends commands, so that `onSend` hears each command the
 * page sends (its payload) at the moment it goes out; resolves to the function that unwraps it.
 */
const hearSends = `
  const original = window.fetch;
  window.fetch = function (url, init) {
    if (String(url).endsWith(encodeURIComponent("plugin:event|emit")) && init && typeof init.body === "string") {
      const { event, payload } = JSON.parse(init.body);
      if (event === "vask://command") onSend(payload, performance.now());
    }
    return original.apply(this, arguments);
  };
  return () => { window.fetch = original; };
`;

/**
 * Runs `action` in the page and resolves to the milliseconds from the page sending the first command
 * that `isOurs` accepts to the next state report.
 */
function timeCommand(driver, action, isOurs, argument) {
  return driver.executeAsyncScript(
    function (hearSends, actionSource, isOursSource, argument, done) {
      const ipc = window.__VELLORA_IPC__;
      const isOurs = new Function("command", "argument", isOursSource);
      let sent = 0;
      const unwrap = new Function("onSend", hearSends)((command, at) => {
        if (sent === 0 && command && isOurs(command, argument)) sent = at;
      });
      let stop = () => {};
      ipc
        .listen("vask://state", () => {
          if (sent === 0) return;
          const end = performance.now();
          stop();
          unwrap();
          done(end - sent);
        })
        .then((unlisten) => {
          stop = unlisten;
          new Function("ipc", "argument", actionSource)(ipc, argument);
        });
    },
    hearSends,
    action,
    isOurs,
    argument,
  );
}

const setInput = `
  const [selector, value] = argument;
  const input = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
`;
const clickChip = `
  const [row, label] = argument;
  const rows = [...document.querySelectorAll(".row")].filter((r) => r.querySelector(".label")?.firstChild?.textContent === row);
  [...rows[0].querySelectorAll("button.chip")].find((b) => b.textContent === label).click();
`;
const furIs = 'return command.type === "design" && command.spec.colors.fur === argument[1];';
const headwearIs = 'return command.type === "design" && command.spec.headwear === argument[2];';
const headIs = 'return command.type === "design" && command.spec.shape.head === Number(argument[1]);';
const sendExpression = 'ipc.emit("vask://command", { type: "expression", id: null });';
const expressionIs = 'return command.type === "expression";';

/** The id of the character the avatar window shows, read from a report it makes on request. */
function shownCharacter(driver) {
  return driver.executeAsyncScript(function (done) {
    const ipc = window.__VELLORA_IPC__;
    let stop = () => {};
    ipc
      .listen("vask://state", (message) => {
        stop();
        done(message.payload && message.payload.character ? message.payload.character.id : null);
      })
      .then((unlisten) => {
        stop = unlisten;
        ipc.emit("vask://command", { type: "expression", id: null });
      });
  });
}

/** One session: the design page, a first preview, then RUNS measurements of each kind (after one unmeasured). */
async function session(pages) {
  const { driver, stop } = await start(pages);
  try {
    await driver.findElement(By.xpath("//nav//button[normalize-space(.)='Design your own']")).click();
    await driver.findElement(By.css('input[type="range"][aria-label="Head"]'));
    // The first preview loads the designer kit: measure once it is shown.
    while (!String(await shownCharacter(driver)).startsWith("my.")) await sleep(200);
    await sleep(500);
    const times = Object.fromEntries(KINDS.map((k) => [k, []]));
    for (let run = 0; run <= RUNS; run++) {
      const odd = run % 2 === 1;
      const measured = {};
      const pause = () => sleep(200);
      measured.colour = await timeCommand(driver, setInput, furIs, ['input[type="color"][aria-label="Fur"]', odd ? "#f08a3c" : "#3c8af0"]);
      await pause();
      measured.headwear = await timeCommand(driver, clickChip, headwearIs, ["Headwear", odd ? "None" : "Crown", odd ? "none" : "crown"]);
      await pause();
      measured["head size"] = await timeCommand(driver, setInput, headIs, ['input[type="range"][aria-label="Head"]', odd ? "1.00" : "1.01"]);
      await pause();
      measured.expression = await timeCommand(driver, sendExpression, expressionIs, null);
      if (run > 0) for (const kind of KINDS) times[kind].push(measured[kind]);
      await sleep(500);
    }
    return times;
  } finally {
    await stop();
  }
}

const all = Object.fromEntries(builds.map(([name]) => [name, Object.fromEntries(KINDS.map((k) => [k, []]))]));
const perRound = Object.fromEntries(builds.map(([name]) => [name, Object.fromEntries(KINDS.map((k) => [k, []]))]));
const ratios = Object.fromEntries(builds.map(([name]) => [name, { colour: [], headwear: [], "head size": [] }]));
for (let round = 0; round < ROUNDS; round++) {
  const order = round % 2 === 0 ? builds : [...builds].reverse();
  for (const [name, pages] of order) {
    const times = await session(pages);
    for (const kind of KINDS) {
      all[name][kind].push(...times[kind]);
      perRound[name][kind].push(median(times[kind]));
    }
    for (const kind of ["colour", "headwear", "head size"]) times[kind].forEach((t, i) => ratios[name][kind].push(t / times.expression[i]));
    console.log(`round ${round + 1}, ${name}: ` + KINDS.map((k) => `${k} ${median(times[k]).toFixed(0)} ms`).join(", "));
  }
}

console.log(`\n${ROUNDS} rounds × ${RUNS} changes of each kind; load average now ${loadavg().map((x) => x.toFixed(1)).join(" ")} on ${cpus().length} cores`);
console.log("design sent to the state report, min/median/max:");
for (const [name] of builds) {
  for (const kind of KINDS) console.log(`  ${name.padEnd(6)} ${kind.padEnd(10)} ${summary(all[name][kind], "ms")}`);
  for (const kind of ["colour", "headwear", "head size"]) console.log(`  ${name.padEnd(6)} ${kind} / expression trip ${summary(ratios[name][kind], "×", 2)} (paired)`);
}
for (const [name] of builds.slice(1)) {
  for (const kind of ["colour", "headwear", "head size"]) {
    const paired = perRound.ours[kind].map((t, i) => t / perRound[name][kind][i]);
    console.log(`  ours / ${name} ${kind}: ${summary(paired, "×", 2)} (round medians, paired)`);
  }
}
