// The design model is imported by the settings pages on start, the kit only when a design is built:
// the model must not reach the kit's modules, and the kit's modules must not import each other in
// a circle.
import { expect, test } from "vitest";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";

const root = resolve(__dirname);
const sources = readdirSync(root, { recursive: true, encoding: "utf8" })
  .filter((f) => f.endsWith(".ts") && !/\.(test|fixture)\.ts$|\.d\.ts$/.test(f))
  .map((f) => join(root, f));

function imports(file: string): string[] {
  const text = readFileSync(file, "utf8");
  return [...text.matchAll(/^(?:import|export)\s[^;]*?from\s+"(\.{1,2}\/[^"]+)"/gm)]
    .filter((m) => !/^(?:import|export)\s+type\s/.test(m[0]))
    .map((m) => resolve(dirname(file), m[1]) + ".ts");
}

function reach(start: string): Set<string> {
  const seen = new Set<string>();
  const visit = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    for (const next of imports(file)) visit(next);
  };
  visit(start);
  return seen;
}

test("the design model's entry reaches no geometry, writer or kit module", () => {
  const reached = [...reach(join(root, "index.ts"))].map((f) => relative(root, f)).sort();
  expect(reached).toEqual(["../common/json.ts", "../common/text.ts", "design-change.ts", "design-model.ts", "index.ts", "share-code.ts"]);
});

test("no module of the kit imports itself through others", () => {
  for (const file of sources) {
    const others = imports(file).flatMap((next) => [...reach(next)]);
    expect(others, relative(root, file)).not.toContain(file);
  }
});
