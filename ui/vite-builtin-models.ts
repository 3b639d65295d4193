// Makes the built-in 3D characters with the designer kit: written into the build output as
// /characters/<id>.vrm, and served at the same paths by the development server. They are built
// from the kit's sources every time, so they never go stale and are not kept in the repository.
import type { Plugin } from "vite";
import { runnerImport } from "vite";
import { resolve } from "node:path";

type ModelsModule = typeof import("./src/design-build/builtin-models");

const SOURCE = resolve(import.meta.dirname, "src/design-build/builtin-models.ts");

async function buildModels(): Promise<Map<string, Uint8Array>> {
  const { module } = await runnerImport<ModelsModule>(SOURCE, { configFile: false, logLevel: "warn" });
  return new Map(module.BUILTIN_MODELS.map((model) => [model.file, module.buildBuiltinModel(model)]));
}

export function builtinModels(): Plugin {
  let served: Promise<Map<string, Uint8Array>> | null = null;
  return {
    name: "vellora-builtin-models",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const file = /^\/characters\/([\w.-]+\.vrm)$/.exec(req.url?.split("?")[0] ?? "")?.[1];
        if (!file) return next();
        served ??= buildModels();
        served.then(
          (models) => {
            const bytes = models.get(file);
            if (!bytes) return next();
            res.setHeader("Content-Type", "model/gltf-binary");
            res.end(Buffer.from(bytes));
          },
          (error: unknown) => next(error),
        );
      });
    },
    async generateBundle() {
      for (const [file, bytes] of await buildModels()) this.emitFile({ type: "asset", fileName: `characters/${file}`, source: bytes });
    },
  };
}
