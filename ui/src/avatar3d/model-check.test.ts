import { describe, expect, test, vi } from "vitest";
import { addChildren, nodeNamed } from "./__fixtures__/hostile-models";
import { glb, readGlb, writeVrm } from "./__fixtures__/vrm-writer";
import { glbRefusal } from "./__fixtures__/glb-refusal";
import { loadWithThreeVrm } from "./load";
import { missingBone, modelProblem, NOT_VRM, UNREADABLE } from "./model-check";

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

function changed(change: (json: Json) => void, version: "1.0" | "0.x" = "1.0"): Uint8Array {
  const { json, body } = readGlb(writeVrm({ version }));
  change(json);
  return glb(json, body);
}

const LOOP = "node constraints depend on each other in a loop";

/** Three nodes under the head, A, B and C (C a child of B), with the constraints `constraints` gives: node → [kind, source]. */
function constrained(constraints: (nodes: Record<string, number>) => [number, string, number][], options: { used?: boolean; version?: string } = {}) {
  return changed((json) => {
    const [a, b] = addChildren(json, nodeNamed(json, "J_head"), [{ name: "A" }, { name: "B" }]);
    const [c] = addChildren(json, b, [{ name: "C" }]);
    for (const [node, kind, source] of constraints({ a, b, c, head: nodeNamed(json, "J_head") }))
      json.nodes[node].extensions = { VRMC_node_constraint: { specVersion: options.version ?? "1.0", constraint: { [kind]: { source } } } };
    if (options.used !== false) json.extensionsUsed.push("VRMC_node_constraint");
  });
}

describe("node constraints", () => {
  test("constraints that wait on each other are refused; three-vrm's order, unused and unknown ones pass", () => {
    const cases: [string, Uint8Array, string | undefined][] = [
      ["A follows B, B follows A", constrained(({ a, b }) => [[a, "rotation", b], [b, "rotation", a]]), LOOP],
      ["B follows its own child C", constrained(({ b, c }) => [[b, "roll", c]]), LOOP],
      ["an aim at A on C, while A follows C", constrained(({ a, c }) => [[c, "aim", a], [a, "rotation", c]]), LOOP],
      ["an aim at A on C, whose parent B follows C", constrained(({ a, b, c }) => [[c, "aim", a], [b, "rotation", c]]), LOOP],
      ["A follows B, B follows the head", constrained(({ a, b, head }) => [[a, "rotation", b], [b, "rotation", head]]), undefined],
      ["a loop in a file that does not list the extension", constrained(({ a, b }) => [[a, "rotation", b], [b, "rotation", a]], { used: false }), undefined],
      ["a loop of a version three-vrm does not read", constrained(({ a, b }) => [[a, "rotation", b], [b, "rotation", a]], { version: "0.9" }), undefined],
    ];
    for (const [what, bytes, reason] of cases) expect(glbRefusal(bytes), what).toBe(reason);
  });
});

describe("what three-vrm makes a character of", () => {
  test("the check gives the text three-vrm's reading refuses with, and passes what it reads", async () => {
    const vrm1 = (change: (extension: Json) => void) => changed((json) => change(json.extensions.VRMC_vrm));
    const cases: [string, Uint8Array, string | undefined][] = [
      ["VRM 1.0", writeVrm(), undefined],
      ["VRM 0.x", writeVrm({ version: "0.x" }), undefined],
      ["a VRM 1.0 meta with another licence", vrm1((vrm) => (vrm.meta.licenseUrl = "https://example.com/licence")), UNREADABLE],
      ["no meta", vrm1((vrm) => delete vrm.meta), NOT_VRM],
      ["a humanoid without its bones", vrm1((vrm) => delete vrm.humanoid.humanBones), UNREADABLE],
      ["no humanoid", vrm1((vrm) => delete vrm.humanoid), NOT_VRM],
      ["the VRM 1.0 extension not listed as used", changed((json) => (json.extensionsUsed = json.extensionsUsed.filter((name: string) => name !== "VRMC_vrm"))), NOT_VRM],
      ["VRM 1.0 of version 1.0-beta", vrm1((vrm) => (vrm.specVersion = "1.0-beta")), undefined],
      ["node constraints in a loop", constrained(({ a, b }) => [[a, "rotation", b], [b, "rotation", a]]), UNREADABLE],
      ["an aim whose node's parent follows it", constrained(({ a, b, c }) => [[c, "aim", a], [b, "rotation", c]]), UNREADABLE],
      ["node constraints in a chain", constrained(({ a, b, head }) => [[a, "rotation", b], [b, "rotation", head]]), undefined],
      ["no meta, and no head: the bones are checked first", changed((json) => {
        delete json.extensions.VRMC_vrm.meta;
        delete json.extensions.VRMC_vrm.humanoid.humanBones.head;
      }), missingBone("head")],
      ["VRM 0.x bones without names are passed over", changed((json) => {
        for (const bone of json.extensions.VRM.humanoid.humanBones) if (bone.bone === "leftHand") delete bone.bone;
      }, "0.x"), missingBone("leftHand")],
      ["VRM 0.x bones of a negative node are passed over", changed((json) => {
        for (const bone of json.extensions.VRM.humanoid.humanBones) if (bone.bone === "hips") bone.node = -1;
      }, "0.x"), missingBone("hips")],
    ];
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      for (const [what, bytes, text] of cases) {
        expect(modelProblem(bytes), what).toBe(text);
        const read = await loadWithThreeVrm(bytes).then(
          () => undefined,
          (failure: Error) => failure.message,
        );
        expect(read, what).toBe(text);
      }
    } finally {
      warn.mockRestore();
      error.mockRestore();
    }
  }, 60_000);
});
