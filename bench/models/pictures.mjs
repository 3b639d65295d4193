// What pictures cost the page: a built-in 3D character shown with and without twelve 4096 × 4096
// pictures on its materials (the most the model check allows), in headless Debian Chromium with
// SwiftShader (a software renderer, so the GPU's copies are in memory too), through the real
// avatar3d module:
//   cd ui && node ../bench/models/pictures.mjs [--pictures 12] [--size 4096] [--rounds 3]
// Prints the resident memory of Chromium's processes (renderer and GPU process together) with the
// character shown, for each model, and the difference.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { arg, launchChromium, servePages } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");

const PICTURES = Number(arg("--pictures", "12"));
const SIZE = Number(arg("--size", "4096"));
const ROUNDS = Number(arg("--rounds", "3"));

const { server, base } = await servePages(ui, {
  root: ui,
  configFile: join(ui, "vite.config.ts"),
  logLevel: "error",
  cacheDir: mkdtempSync(join(tmpdir(), "vellora-bench-vite-")),
  optimizeDeps: { entries: ["browser/pages/avatar3d.html"], include: ["three", "three/examples/jsm/loaders/GLTFLoader.js", "@pixiv/three-vrm"], noDiscovery: true },
});

const { buildBuiltinModel, BUILTIN_MODELS } = await server.ssrLoadModule("/src/design-build/builtin-models.ts");
const { glb, readGlb, appendView } = await server.ssrLoadModule("/src/avatar3d/__fixtures__/vrm-writer.ts");
const { glbTotals } = await server.ssrLoadModule("/src/avatar3d/glb-check.ts");

/** The built-in model with a different solid-coloured picture on each of its first materials. */
function withPictures(count) {
  let { json, body } = readGlb(buildBuiltinModel(BUILTIN_MODELS.find((m) => m.id === "vask.mochi")));
  json.images = [];
  json.textures = [];
  for (let i = 0; i < count; i++) {
    const png = new Uint8Array(execFileSync("convert", ["-size", `${SIZE}x${SIZE}`, `xc:rgb(${20 * i},90,160)`, "png:-"], { maxBuffer: 1 << 28 }));
    const added = appendView(json, body, png);
    body = added.body;
    json.images.push({ bufferView: added.view, mimeType: "image/png" });
    json.textures.push({ source: i });
  }
  if (count > 0) json.materials.forEach((material, i) => (material.pbrMetallicRoughness.baseColorTexture = { index: i % count }));
  return glb(json, body);
}

/** Resident memory of every Chromium process below this one, in megabytes. */
function chromiumMegabytes() {
  let kb = 0;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!/chrom/i.test(cmd) || !isBelow(Number(pid))) continue;
      kb += Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
    } catch {
      // The process ended meanwhile.
    }
  }
  return kb / 1024;
}

function isBelow(pid) {
  for (let at = pid, steps = 0; at > 1 && steps < 50; steps++) {
    if (at === process.pid) return true;
    at = Number(readFileSync(`/proc/${at}/stat`, "utf8").split(") ")[1].split(" ")[1]);
  }
  return false;
}

const models = { plain: withPictures(0), pictures: withPictures(PICTURES) };
const totals = glbTotals(models.pictures);
console.log(`model with ${PICTURES} pictures of ${SIZE}²: ${(models.pictures.length / 1e6).toFixed(1)} MB file, texturePixels ${totals.texturePixels}`);

const browser = await launchChromium(ui);
try {
  const results = { plain: [], pictures: [] };
  for (let round = 1; round <= ROUNDS; round++) {
    for (const [name, bytes] of Object.entries(models)) {
      // The test page's policy allows no blob: fetches, which the glTF loader reads pictures through.
      const context = await browser.newContext({ viewport: { width: 460, height: 460 }, bypassCSP: true });
      const page = await context.newPage();
      await page.route("**/bench-model.vrm", (route) => route.fulfill({ body: Buffer.from(bytes), contentType: "model/gltf-binary" }));
      await page.goto(`${base}/browser/pages/avatar3d.html`);
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 120_000 });
      await page.evaluate(() => window.stage3d.show("/bench-model.vrm", 460, { idle: 0.2 }), undefined);
      await page.waitForTimeout(3000);
      // Every picture on the GPU, as a model whose pictured parts are all in view has them.
      const textures = await page.evaluate(() => {
        const { renderer, vrm } = window.stage3d.current;
        vrm.scene.traverse((o) => [o.material].flat().forEach((m) => m?.map && renderer.initTexture(m.map)));
        return renderer.info.memory.textures;
      });
      await page.waitForTimeout(2000);
      const mb = chromiumMegabytes();
      results[name].push(mb);
      console.log(`round ${round}, ${name}: ${mb.toFixed(0)} MB, ${textures} textures on the GPU`);
      await context.close();
    }
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor((list.length - 1) / 2)];
  const plain = median(results.plain);
  const pictures = median(results.pictures);
  console.log(`\nmedian: ${plain.toFixed(0)} MB without pictures, ${pictures.toFixed(0)} MB with ${PICTURES} of ${SIZE}²: ${(pictures - plain).toFixed(0)} MB for the pictures`);
  console.log(`(decoded RGBA alone: ${((PICTURES * SIZE * SIZE * 4) / 2 ** 20).toFixed(0)} MiB; with the renderer's mipmapped copy, about ${((PICTURES * SIZE * SIZE * 4 * (1 + 4 / 3)) / 2 ** 20).toFixed(0)} MiB)`);
} finally {
  await browser.close();
  await server.close();
}
