// What the mutation runs share: page modules bundled for a plain Node process (a worker or a child,
// where there is no TypeScript), and findings written where they can be looked at again.
import { createHash } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { build } from "vite";

/** Bundles `entry` with everything it imports into `folder`/`file`, an ES module for Node. */
export async function bundleForNode(entry: string, folder: string, file: string): Promise<void> {
  await build({
    configFile: false,
    logLevel: "silent",
    publicDir: false,
    ssr: { noExternal: true },
    build: {
      ssr: entry,
      outDir: folder,
      emptyOutDir: false,
      minify: false,
      target: "node20",
      rollupOptions: { output: { format: "es", entryFileNames: file } },
    },
  });
}

/** Writes a mutant and its story to the findings folder under a name made from its bytes; returns the story. */
export function saveFinding(folder: string, extension: string, mutant: { bytes: Uint8Array; how: readonly string[] }, problem: string): string {
  const name = createHash("sha256").update(mutant.bytes).digest("hex").slice(0, 16);
  const file = join(folder, `${name}.${extension}`);
  const report = `${problem}: ${mutant.how.join("; ")}\n  saved as ${file}`;
  mkdirSync(folder, { recursive: true });
  writeFileSync(file, mutant.bytes);
  writeFileSync(join(folder, `${name}.txt`), report + "\n");
  return report;
}
