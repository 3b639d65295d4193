// Whether the stage can show a model, decided from the file alone: the GLB check, then what
// three-vrm makes of the VRM parts (a meta and a humanoid, each of a version it reads, with the
// bones the character needs). The avatar window runs it before loading a model, and the Character
// page before importing one, so both refuse the same files with the same texts.
import type { VRMHumanBoneName } from "@pixiv/three-vrm";
import { measureDocument, NoDocument, readGlbDocument, UNREADABLE, type GlbDocument } from "./glb-check";
import { extensionsUsed } from "./glb-extensions";
import { isObject, path, Refused, type Json } from "./glb-json";

export { UNREADABLE };
export const NOT_VRM = "That file is not a VRM character. Export it as VRM, for example from VRoid Studio.";
export const missingBone = (bone: string) => `That VRM character has no "${bone}" bone, so it cannot be posed.`;

/** The bones the character cannot be posed without, in the order they are checked. */
export const REQUIRED_BONES: readonly VRMHumanBoneName[] = [
  "hips",
  "head",
  "leftUpperArm",
  "leftLowerArm",
  "leftHand",
  "rightUpperArm",
  "rightLowerArm",
  "rightHand",
];

const VRM1_VERSIONS = new Set<unknown>(["1.0", "1.0-beta"]);
/** The only licence three-vrm accepts in a VRM 1.0 meta; it refuses the model otherwise. */
const VRM1_LICENCE = "https://vrm.dev/licenses/1.0/";

/** The VRM 1.0 extension when three-vrm reads it: listed as used (or nothing listed), of a version it knows. */
function vrm1(doc: Json): Json | undefined {
  const used = extensionsUsed(doc);
  const extension = path(doc, "extensions", "VRMC_vrm");
  return (!used || used.includes("VRMC_vrm")) && isObject(extension) && VRM1_VERSIONS.has(extension.specVersion) ? extension : undefined;
}

/** The humanoid's bone names, from VRM 1.0 or else VRM 0.x; undefined when there is none. */
function humanBones(doc: Json, v1: Json | undefined): Set<string> | undefined {
  if (v1?.humanoid) {
    const bones = path(v1.humanoid, "humanBones");
    // three-vrm reads the bones' names from it, whatever it holds.
    if (bones == null) throw new Refused("the humanoid has no bones");
    return new Set(isObject(bones) ? Object.keys(bones) : []);
  }
  const v0 = path(doc, "extensions", "VRM", "humanoid");
  if (!v0) return undefined;
  const bones = path(v0, "humanBones");
  if (bones == null) return new Set();
  if (!Array.isArray(bones)) throw new Refused("the humanoid's bones are not a list");
  // A bone without a name or a node, or with a negative node, is passed over.
  return new Set(bones.filter((bone) => isObject(bone) && bone.bone != null && bone.node != null && !((bone.node as number) < 0)).map((bone) => String(bone.bone)));
}

/** The load error text for a document that passes the GLB check but that three-vrm would not make a character of. */
function vrmProblem(doc: Json): string | undefined {
  const v1 = vrm1(doc);
  const meta = v1?.meta ? (path(v1.meta, "licenseUrl") === VRM1_LICENCE ? true : undefined) : Boolean(path(doc, "extensions", "VRM", "meta"));
  if (meta === undefined) return UNREADABLE;
  let bones: Set<string> | undefined;
  try {
    bones = humanBones(doc, v1);
  } catch (error) {
    if (error instanceof Refused) return UNREADABLE;
    throw error;
  }
  const missing = bones && REQUIRED_BONES.find((bone) => !bones.has(bone));
  if (missing) return missingBone(missing);
  return meta && bones ? undefined : NOT_VRM;
}

/** The load error text the stage would refuse a read document with, or undefined when it can show it. */
export function documentProblem(read: GlbDocument): string | undefined {
  try {
    measureDocument(read);
  } catch (error) {
    if (error instanceof Refused) return UNREADABLE;
    console.error("the model check failed:", error);
    return UNREADABLE;
  }
  return vrmProblem(read.doc);
}

/**
 * A model's document, read within the check's limits, or the load error text its bytes are refused
 * with: `noDocument` where they hold no glTF document in JSON at all (the import calls such a file
 * no VRM character; the stage, which has been given it as a model, calls it unreadable).
 */
export function readModelDocument(bytes: Uint8Array, noDocument = UNREADABLE): GlbDocument | string {
  try {
    return readGlbDocument(bytes);
  } catch (error) {
    if (!(error instanceof Refused)) console.error("the model check failed:", error);
    return error instanceof NoDocument ? noDocument : UNREADABLE;
  }
}

/** The load error text the stage refuses a model's bytes with, or undefined when it can show it. */
export function modelProblem(bytes: Uint8Array): string | undefined {
  const read = readModelDocument(bytes);
  return typeof read === "string" ? read : documentProblem(read);
}
