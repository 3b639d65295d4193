#!/usr/bin/env node
// Renders pictures of the built-in 3D characters with the real avatar3d code in Debian's Chromium
// (WebGL through SwiftShader), on the picture page ui/browser/pages/avatar3d.html.
//   node tools/characters/render3d.mjs thumbs            ui/public/thumbs/<id>.png (320 × 320)
//   node tools/characters/render3d.mjs shots <folder>    idle, typing, gamepad, expressions, wave, cheer
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { openPicturePage, ui } from "./lib/picture-browser.mjs";

export const CHARACTERS_3D = ["vask.miso3d", "vask.mochi", "vask.sumi"];
const SHOTS = [
  ["idle", { idle: 0.5 }],
  ["keys", { idle: 0.5, keys: ["KeyF", "KeyJ"] }],
  ["pad", { idle: 0.5, pad: ["south"] }],
  ...["happy", "sad", "angry", "surprised", "shy", "nervous", "sleepy"].map((e) => [`expr-${e}`, { idle: 0.5, expression: e }]),
  ["motion-wave", { idle: 0.5, motion: "wave", motionAt: 0.5 }],
  ["motion-cheer", { idle: 0.5, motion: "cheer", motionAt: 0.5 }],
];

/** Starts Vite over ui/ and Chromium on the picture page. */
export async function startRenderer3d() {
  const { page, errors, close } = await openPicturePage("browser/pages/avatar3d.html", { width: 460, height: 460 });
  return {
    errors,
    page,
    /** The thumbnail of a built-in character as PNG bytes. */
    async thumbnail(id) {
      const url = await page.evaluate((u) => window.stage3d.thumbnail(u), `/characters/${id}.vrm`);
      return Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
    },
    async shot(id, pose, file) {
      await page.evaluate(([u, p]) => window.stage3d.show(u, 460, p), [`/characters/${id}.vrm`, pose]);
      await page.locator("canvas").screenshot({ path: file, omitBackground: true });
    },
    close,
  };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [mode, arg] = process.argv.slice(2);
  const r = await startRenderer3d();
  try {
    if (mode === "thumbs") {
      mkdirSync(join(ui, "public/thumbs"), { recursive: true });
      for (const id of CHARACTERS_3D) writeFileSync(join(ui, "public/thumbs", `${id}.png`), await r.thumbnail(id));
    } else if (mode === "shots") {
      const folder = resolve(arg ?? "/tmp/character-shots-3d");
      mkdirSync(folder, { recursive: true });
      for (const id of CHARACTERS_3D) for (const [name, pose] of SHOTS) await r.shot(id, pose, join(folder, `${id}-${name}.png`));
    } else {
      console.error("usage: render3d.mjs thumbs | shots <folder>");
      process.exitCode = 2;
    }
    if (r.errors.length) console.error(r.errors.join("\n"));
  } finally {
    await r.close();
  }
}
