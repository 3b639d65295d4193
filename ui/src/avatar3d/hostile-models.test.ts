// Models that each pass a check of the document's own totals but multiply their cost once built,
// models whose cost lies where the check did not count, and valid glTF whose references lead
// three-vrm astray: each is refused with its load error text, within a second of CPU time and 200 MB,
// loaded in a process of its own as the avatar window would. And models the stage cannot show,
// which the Character page must refuse with the same text.
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { Box3 } from "three";
import { prepareModelImport } from "../settings/pages/character/model-import";
import * as hostile from "./__fixtures__/hostile-models";
import { LoadProcess, type LoadRun } from "./__fixtures__/load-process";
import { makeAvatar } from "./__fixtures__/stage";
import { writeVrm } from "./__fixtures__/vrm-writer";
import { missingBone, NOT_VRM, UNREADABLE } from "./load";

const CPU_MS = 1000;
const PEAK_MB = 200;

/** The shapes of the fault report; the first four were imported through the Character page. */
const MULTIPLIED: [string, () => Uint8Array][] = [
  ["one 240,000-vertex mesh shown by 16,000 nodes", () => hostile.manyNodesOneMesh(240_000, 16_000)],
  ["the same mesh skinned", () => hostile.manyNodesOneMesh(240_000, 16_000, true)],
  ["60,000 vertices shown by 4,000 nodes", () => hostile.manyNodesOneMesh(60_000, 4_000)],
  ["1.5 million colliders that no spring uses (VRM 0.x)", () => hostile.unusedColliders(1_500_000)],
  ["20,000 expression binds on a node whose mesh has 2,000 primitives", () => hostile.bindsOnManyPrimitives(20_000, 2_000)],
  ["200 springs of 300 joints on the hips, with 30,000 colliders on the hips", () => hostile.springsOnTheHips(200, 300, 30_000)],
  ["200 springs of 20 joints on the hips, with 1,000 colliders on the hips", () => hostile.springsOnTheHips(200, 20, 1_000)],
  ["VRM 0.x bone groups naming the hips 600 times", () => hostile.boneGroupNamingTheHips(600)],
  ["indices in a buffer view with a stride, 0xFFFFFFFE between them", () => hostile.stridedIndices()],
  ["a scene listing its root node 10,000 times", () => hostile.rootListedAgain(10_000)],
  ["10,000 scenes listing the same root node", () => hostile.rootListedAgain(10_000, true)],
  ["sixteen extra attributes of a million elements without buffer views", () => hostile.zeroedAttributes(16, 1_000_000)],
  ["one primitive repeated 1,600 times, each drawing the others' outlines", () => hostile.primitiveRepeated(1_600)],
  ["1,000 animation channels moving the morph weights of a node whose mesh has 2,000 primitives", () => hostile.weightsAnimatedOnManyPrimitives(1_000, 2_000)],
];

const IMPORTED = MULTIPLIED.slice(0, 8);

/** Costs the check did not count: the shapes of the second fault report, each made from Miso 3D. */
const UNCOUNTED: [string, () => Uint8Array][] = [
  ["20,000 instances of Miso 3D's largest mesh", () => hostile.instancedMiso(20_000)],
  ["5 million instances, their translations zeros the loader makes", () => hostile.instancedMiso(5_000_000)],
  ["a 4096 × 4096 progressive JPEG with 20,000 empty scans", () => hostile.misoWithPicture(hostile.withEmptyScans(hostile.progressiveJpeg(4096), 20_000), "image/jpeg")],
  ["the hips scaled by 1e400", () => hostile.misoWithHugeNumber((json, mark) => (hostile.misoNode(json, "Hips").scale = [mark, 1, 1]))],
  ["a texture without a picture", () => hostile.misoWithPicture(hostile.progressiveJpeg(64), "image/jpeg", (json) => delete json.textures[0].source)],
  [
    "a material's texture without an index",
    () => hostile.misoWithPicture(hostile.progressiveJpeg(64), "image/jpeg", (json) => delete json.materials[0].pbrMetallicRoughness.baseColorTexture.index),
  ],
];

function outcome(run: LoadRun) {
  if (run.kind !== "done") return { message: run.kind === "hang" ? "no answer" : run.error };
  return {
    message: run.outcome.loaded ? "loaded" : run.outcome.message,
    inASecond: run.cpuMs < CPU_MS,
    within200MB: run.peakMb < PEAK_MB,
    unseen: run.stray,
  };
}

const REFUSED = { message: UNREADABLE, inASecond: true, within200MB: true, unseen: [] };

describe("models whose cost multiplies once built", () => {
  let loads: LoadProcess;
  beforeAll(async () => {
    loads = await LoadProcess.start();
  }, 120_000);
  afterAll(() => loads?.close());

  test("each is refused as damaged within a second and 200 MB", async () => {
    const outcomes = [];
    for (const [what, make] of MULTIPLIED) outcomes.push({ what, ...outcome(await loads.load(make())) });
    expect(outcomes).toEqual(MULTIPLIED.map(([what]) => ({ what, ...REFUSED })));
  }, 600_000);

  test("costs the check did not count are refused as damaged within a second and 200 MB, nothing thrown unseen", async () => {
    const outcomes = [];
    for (const [what, make] of UNCOUNTED) outcomes.push({ what, ...outcome(await loads.load(make())) });
    expect(outcomes).toEqual(UNCOUNTED.map(([what]) => ({ what, ...REFUSED })));
  }, 600_000);

  test("the Character page refuses the ones imported there", () => {
    for (const [what, make] of IMPORTED) expect(() => prepareModelImport("model.vrm", make()), what).toThrow(UNREADABLE);
  }, 60_000);
});

describe("models the stage cannot show", () => {
  test("the Character page refuses each with the text the stage refuses it with", async () => {
    const cases: [string, Uint8Array, string][] = [
      ["Draco-compressed, required", hostile.dracoRequired(), UNREADABLE],
      ["meshopt-compressed, required", hostile.meshoptRequired(), UNREADABLE],
      ["two node constraints following each other", hostile.constraintLoop(), UNREADABLE],
      ["no humanoid", hostile.withoutHumanoid(), NOT_VRM],
      ["a VRM version three-vrm does not read", hostile.unknownVrmVersion(), NOT_VRM],
      ["no left hand", writeVrm({ omitBones: ["leftHand"] }), missingBone("leftHand")],
    ];
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      for (const [what, bytes, text] of cases) {
        await expect(makeAvatar(bytes), what).rejects.toThrow(new Error(text));
        expect(() => prepareModelImport("model.vrm", bytes), what).toThrow(new Error(text));
      }
    } finally {
      error.mockRestore();
      warn.mockRestore();
    }
  }, 60_000);
});

describe("references three-vrm follows", () => {
  test("a JOINTS_0 value past the skin's joints and a skeleton no scene holds are refused with the load error text", async () => {
    for (const bytes of [hostile.jointPastTheSkin(), hostile.skeletonOutsideTheScene()]) await expect(makeAvatar(bytes)).rejects.toThrow(UNREADABLE);
  });

  test("a model that fails to build anyway reports the load error text", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const measure = vi.spyOn(Box3.prototype, "setFromObject").mockImplementation(() => {
      throw new TypeError("Cannot read properties of undefined (reading 'matrixWorld')");
    });
    try {
      await expect(makeAvatar(writeVrm())).rejects.toThrow(new Error(UNREADABLE));
    } finally {
      measure.mockRestore();
      error.mockRestore();
    }
  });
});
