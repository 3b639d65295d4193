#!/usr/bin/env node
// Writes the built-in 2D character packages and the character index.
//   node tools/characters/build.mjs [--out <folder>]     (default: ui/public)
// Output: <folder>/characters/vask.<name>.vask, <folder>/characters/index.json and <folder>/logo.svg.
// The same sources always give the same bytes: entries in a fixed order, deflated by fflate at a
// fixed level, every entry stamped with one fixed time.
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { packageFiles, zipPackage } from "./lib/package.mjs";
import { INDEX, indexJson } from "./lib/index-data.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const CHARACTERS = ["miso", "bolt", "kuro"];

export async function buildAll(outDir) {
  const folder = join(outDir, "characters");
  mkdirSync(folder, { recursive: true });
  const written = [];
  for (const name of CHARACTERS) {
    const character = await import(join(here, name, "character.mjs"));
    const bytes = zipPackage(packageFiles(character));
    const entry = INDEX.find((e) => e.id === character.manifest.id);
    const file = join(folder, entry.file);
    writeFileSync(file, bytes);
    written.push([file, bytes.length]);
  }
  const index = join(folder, "index.json");
  writeFileSync(index, indexJson());
  written.push([index, indexJson().length]);
  // The application's mark is authored as it is served.
  copyFileSync(join(here, "pictures/logo.svg"), join(outDir, "logo.svg"));
  written.push([join(outDir, "logo.svg"), 0]);
  return written;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf("--out");
  const out = at > 0 ? resolve(process.argv[at + 1]) : resolve(here, "../../ui/public");
  for (const [file, size] of await buildAll(out)) console.log(`${size}\t${file}`);
}
