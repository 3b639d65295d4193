#!/usr/bin/env node
// Renders pictures of the built-in characters with the real stage code in Debian's Chromium.
//   node tools/characters/render.mjs shots <folder>   every character idle, with each expression,
//                                                     each motion, and both hands on the keyboard
//   node tools/characters/render.mjs thumbs           ui/public/thumbs/<id>.png (320 × 320)
//   node tools/characters/render.mjs guide            ui/public/guide/pipa-<pose>.png (400 × 400)
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { load, openPicturePage, ui } from "./lib/picture-browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));

export const CHARACTERS = ["vask.miso", "vask.bolt", "vask.kuro"];
const EXPRESSIONS = ["happy", "sad", "angry", "surprised", "shy", "nervous", "sleepy"];
const MOTIONS = { nod: 0.2, shake: 0.4, jump: 0.3, wave: 0.9, cheer: 0.75, laugh: 0.45, wag: 0.6, beep: 0.4 };
const SLOTS = { "vask.miso": { outfit: ["none", "scarf"], headwear: ["headphones", "glasses"] }, "vask.bolt": { outfit: ["bowtie", "cape"] }, "vask.kuro": { headwear: ["halo", "horns"] } };

/** Every picture of one character: [file name, pose]. */
export function shotList(id, motionIds) {
  const shots = [
    [`${id}-idle.png`, { idle: 0.5 }],
    [`${id}-blink.png`, { idle: 1.56 }],
    [`${id}-keys.png`, { keys: ["KeyF", "KeyJ"] }],
    [`${id}-pad.png`, { pad: ["south"] }],
    ...EXPRESSIONS.map((e) => [`${id}-expr-${e}.png`, { expression: e }]),
    ...motionIds.map((m) => [`${id}-motion-${m}.png`, { motion: m, motionAt: MOTIONS[m] ?? 0.5 }]),
  ];
  for (const [slot, variants] of Object.entries(SLOTS[id] ?? {}))
    for (const v of variants) shots.push([`${id}-slot-${slot}-${v}.png`, { slots: { [slot]: v } }]);
  return shots;
}

/** Starts Vite over ui/ and Chromium; returns an object that renders pictures to files. */
export async function startRenderer() {
  const { browser, page, errors, close } = await openPicturePage("browser/pages/characters.html");
  return {
    errors,
    async character(id, size, pose, file) {
      await page.setViewportSize({ width: size, height: size });
      await page.evaluate(([url, s, p]) => window.characterShots.render(url, s, p), [`/characters/${id}.vask`, size, pose]);
      await page.locator("canvas").screenshot({ path: file, omitBackground: true });
    },
    async svg(file, size, out) {
      const svgPage = await browser.newPage({ viewport: { width: size, height: size } });
      const text = readFileSync(file, "utf8").replace("<svg ", `<svg width="${size}" height="${size}" `);
      await svgPage.setContent(`<html><body style="margin:0;background:transparent">${text}</body></html>`);
      await svgPage.locator("svg").screenshot({ path: out, omitBackground: true });
      await svgPage.close();
    },
    close,
  };
}

export async function renderShots(renderer, folder, ids = CHARACTERS) {
  mkdirSync(folder, { recursive: true });
  const written = [];
  for (const id of ids) {
    const rig = JSON.parse(new TextDecoder().decode(await rigOf(id)));
    for (const [name, pose] of shotList(id, rig.motions.map((m) => m.id))) {
      await renderer.character(id, 460, pose, join(folder, name));
      written.push(name);
    }
  }
  return written;
}

async function rigOf(id) {
  const { unzipSync } = await load("fflate");
  return unzipSync(readFileSync(join(ui, "public/characters", `${id}.vask`)))["rig.json"];
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [mode, arg] = process.argv.slice(2);
  const r = await startRenderer();
  try {
    if (mode === "shots") {
      const ids = process.argv.slice(4);
      console.log((await renderShots(r, resolve(arg ?? "/tmp/character-shots"), ids.length ? ids : CHARACTERS)).join("\n"));
    } else if (mode === "thumbs") {
      mkdirSync(join(ui, "public/thumbs"), { recursive: true });
      for (const id of CHARACTERS) await r.character(id, 320, { idle: 0.5 }, join(ui, "public/thumbs", `${id}.png`));
    } else if (mode === "guide") {
      mkdirSync(join(ui, "public/guide"), { recursive: true });
      for (const pose of ["idle", "hello", "cheer"])
        await r.svg(join(here, "pictures", `pipa-${pose}.svg`), 400, join(ui, "public/guide", `pipa-${pose}.png`));
    } else {
      console.error("usage: render.mjs shots <folder> [ids…] | thumbs | guide");
      process.exitCode = 2;
    }
    if (r.errors.length) console.error(r.errors.join("\n"));
  } finally {
    await r.close();
  }
}
