// Turns a character source module into package files and a deterministic ZIP.
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

// fflate lives with the pages' dependencies.
const uiRequire = createRequire(join(dirname(fileURLToPath(import.meta.url)), "../../../ui/package.json"));
const { zipSync, strToU8 } = await import(pathToFileURL(uiRequire.resolve("fflate")).href);

// Local-time fields of the ZIP date are read from this Date, so build it from local components:
// every entry then carries 2024-01-01 00:00:00 whatever the machine's time zone.
const FIXED_TIME = new Date(2024, 0, 1, 0, 0, 0);

const PART_KEYS = ["id", "bone", "image", "rect", "z", "mesh", "pivot", "opacity", "slot", "variant", "mask"];

/** The rig as written to rig.json: each part names its picture "parts/<id>.svg". */
export function rigJson(rig) {
  const parts = rig.parts.map((p) => {
    const record = { ...p, image: `parts/${p.id}.svg` };
    const out = {};
    for (const key of PART_KEYS) if (record[key] !== undefined) out[key] = record[key];
    return out;
  });
  return { ...rig, parts };
}

/** Entry name → text, in package order: manifest, rig, then one picture per part in rig order. */
export function packageFiles({ manifest, rig }) {
  const files = new Map();
  files.set("manifest.json", JSON.stringify(manifest));
  files.set("rig.json", JSON.stringify(rigJson(rig)));
  for (const p of rig.parts) files.set(`parts/${p.id}.svg`, p.svg);
  return files;
}

export function zipPackage(files) {
  const entries = {};
  for (const [name, text] of files) entries[name] = [strToU8(text), { level: 9, mtime: FIXED_TIME }];
  return zipSync(entries);
}
