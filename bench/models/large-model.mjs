// The 30 MB model of the Character page's import test: a kit model with 200,000 notes in its JSON
// chunk, written to a temporary folder for the import benchmarks.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { moduleLoader } from "../page_browser.mjs";

/** Writes the model; gives its folder (to remove afterwards), its path and its size in bytes. */
export async function writeLargeModel(ui) {
  const server = await moduleLoader(ui);
  const { buildBuiltinModel, BUILTIN_MODELS } = await server.ssrLoadModule("/src/design-build/builtin-models.ts");
  const { glb, readGlb } = await server.ssrLoadModule("/src/avatar3d/__fixtures__/vrm-writer.ts");
  await server.close();
  const { json, body } = readGlb(buildBuiltinModel(BUILTIN_MODELS.find((m) => m.id === "vask.mochi")));
  json.extras = { ...json.extras, notes: Array.from({ length: 200_000 }, (_, i) => ({ line: `${i} ${"x".repeat(140)}` })) };
  const folder = mkdtempSync(join(tmpdir(), "vellora-large-model-"));
  const file = join(folder, "Big.vrm");
  const model = glb(json, body);
  writeFileSync(file, model);
  return { folder, file, bytes: model.length };
}
