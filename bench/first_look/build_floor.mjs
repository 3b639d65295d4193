// Bundles the floor page (floor/) with the pages' own three.js and three-vrm into a folder, beside a
// copy of the VRM file it shows:
//   node bench/first_look/build_floor.mjs OUT_DIR MODEL.vrm
import { copyFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, "../../ui");
const require = createRequire(join(ui, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const [out, model] = process.argv.slice(2);
if (!out || !model) {
  console.error("usage: node build_floor.mjs OUT_DIR MODEL.vrm");
  process.exit(2);
}
const modules = join(ui, "node_modules");
await build({
  root: join(here, "floor"),
  configFile: false,
  logLevel: "error",
  base: "./",
  resolve: {
    alias: [
      { find: /^three($|\/)/, replacement: `${join(modules, "three")}$1` },
      { find: /^@pixiv\/three-vrm$/, replacement: join(modules, "@pixiv/three-vrm") },
    ],
  },
  build: { outDir: resolve(out), emptyOutDir: true, target: "es2022", modulePreload: { polyfill: false } },
});
copyFileSync(model, join(resolve(out), "character.vrm"));
