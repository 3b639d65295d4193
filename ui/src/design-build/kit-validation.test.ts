// Every preset, every built-in model and designs that wear every option at both ends of every size
// range, checked by tools that share no code with the kit: the Khronos glTF validator, and
// three's glTF loader with the VRM plug-in as the 3D stage loads them.
import { expect, test } from "vitest";
import { validateBytes } from "gltf-validator";
import { VRMExpressionPresetName } from "@pixiv/three-vrm";
import { DESIGN_PRESETS } from ".";
import { BUILTIN_MODELS, buildBuiltinModel } from "./builtin-models";
import { EVERY_OPTION } from "./edge-designs.fixture";
import { loadVrm, readGlb } from "./glb-reader.fixture";
import { buildDesign } from "./kit";

const HUMAN_BONES = ["hips", "spine", "chest", "neck", "head"].concat(
  ...["left", "right"].map((s) => ["Shoulder", "UpperArm", "LowerArm", "Hand", "UpperLeg", "LowerLeg", "Foot"].map((b) => s + b)),
);
const PRESETS = ["blink", "blinkLeft", "blinkRight", "aa", "ih", "ou", "ee", "oh", "lookUp", "lookDown", "lookLeft", "lookRight", "happy", "angry", "sad", "relaxed", "surprised"];
const CUSTOM = ["smile", "frown", "browUp", "browDown", "blush"];

const models: [string, () => Uint8Array][] = [
  ...DESIGN_PRESETS.map((p): [string, () => Uint8Array] => [`preset ${p.id}`, () => buildDesign(p.spec, p.label).bytes]),
  ...EVERY_OPTION.map((spec): [string, () => Uint8Array] => [spec.name, () => buildDesign(spec, "").bytes]),
  ...BUILTIN_MODELS.map((m): [string, () => Uint8Array] => [m.id, () => buildBuiltinModel(m)]),
];

test.each(models)("%s: valid glTF that loads as a VRM 1.0 model", async (_name, build) => {
  const bytes = build();
  const report = await validateBytes(bytes, { maxIssues: 0 });
  const errors = report.issues.messages.filter((m) => m.severity === 0).map((m) => `${m.code} ${m.pointer}`);
  expect(errors).toEqual([]);
  expect(report.issues.numErrors).toBe(0);
  // Bones listed in a spring chain, for the check below.
  const springs = readGlb(bytes).json.extensions.VRMC_springBone.springs.map((s) => s.joints.length);

  const vrm = await loadVrm(bytes);
  expect(vrm.meta.metaVersion).toBe("1");
  expect(vrm.meta.metaVersion === "1" && vrm.meta.authors).toEqual(["Vellora"]);
  for (const bone of HUMAN_BONES) expect(vrm.humanoid.getRawBoneNode(bone as never), bone).toBeTruthy();
  const manager = vrm.expressionManager!;
  expect(Object.keys(manager.presetExpressionMap).sort()).toEqual([...PRESETS].sort());
  expect(Object.keys(manager.customExpressionMap)).toEqual(CUSTOM);
  for (const name of Object.values(VRMExpressionPresetName)) expect(manager.getExpression(name) !== null, name).toBe(name !== "neutral");
  expect(vrm.lookAt?.offsetFromHeadBone.y).toBeGreaterThan(0.1);
  // three-vrm makes one joint per bone and its child: a chain of n bones gives n − 1.
  expect(vrm.springBoneManager!.joints.size).toBe(springs.reduce((sum, n) => sum + n - 1, 0));
  // Setting an expression moves the face: the blush is a colour bind, blinking a morph target.
  manager.setValue("blink", 1);
  manager.update();
  const face = vrm.scene.getObjectByName("Face")!.children[0] as unknown as { morphTargetInfluences: number[] };
  expect(face.morphTargetInfluences.filter((w) => w === 1)).toHaveLength(2);
}, 60_000);
