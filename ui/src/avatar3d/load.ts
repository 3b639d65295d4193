// Loads a VRM character (VRM 1.0, or 0.x turned to face the same way) from the bytes of a GLB file
// and builds its Avatar3D, rejecting with a message the user can act on.
import { VRMHumanoidLoaderPlugin, VRMLoaderPlugin, VRMUtils, type VRM } from "@pixiv/three-vrm";
import { WebGLRenderer } from "three";
import { GLTFLoader, type GLTF } from "three/examples/jsm/loaders/GLTFLoader.js";
import type { Look } from "../avatar/types";
import type { Config } from "../bridge";
import { markStep } from "../common/step-marks";
import { Avatar3D, type Avatar3DParts, type StageLoan, type StageRenderer } from "./avatar3d";
import { parseVaskExtras, type CharacterExtras } from "./extras";
import { missingBone, modelProblem, NOT_VRM, REQUIRED_BONES, UNREADABLE } from "./model-check";

export { missingBone, NOT_VRM, REQUIRED_BONES, UNREADABLE };

class MissingBone extends Error {
  constructor(readonly bone: string) {
    super(missingBone(bone));
  }
}

/** A humanoid reader that accepts models without legs but names the first missing bone we need. */
function humanoidPlugin(parser: ConstructorParameters<typeof VRMHumanoidLoaderPlugin>[0]): VRMHumanoidLoaderPlugin {
  const plugin = new VRMHumanoidLoaderPlugin(parser);
  (plugin as unknown as { _ensureRequiredBonesExist: (bones: Record<string, unknown>) => unknown })._ensureRequiredBonesExist = (bones) => {
    const missing = REQUIRED_BONES.find((name) => bones[name] == null);
    if (missing) throw new MissingBone(missing);
    return bones;
  };
  return plugin;
}

export interface ParsedVrm {
  vrm: VRM;
  json: Record<string, unknown>;
}

/** Parses the model and checks it is a VRM with the bones the character needs. */
export async function parseVrm(bytes: Uint8Array): Promise<ParsedVrm> {
  const problem = modelProblem(bytes);
  if (problem !== undefined) throw new Error(problem);
  return loadWithThreeVrm(bytes);
}

/**
 * What three.js and three-vrm make of a model the check has passed: the same verdicts as the check
 * for what it can foresee, with the load error texts.
 */
export async function loadWithThreeVrm(bytes: Uint8Array): Promise<ParsedVrm> {
  const buffer = bytes.slice().buffer;
  let gltf: GLTF;
  try {
    const loader = new GLTFLoader();
    loader.register((parser) => new VRMLoaderPlugin(parser, { humanoidPlugin: humanoidPlugin(parser) }));
    gltf = await loader.parseAsync(buffer, "");
  } catch (error) {
    if (error instanceof MissingBone) throw new Error(error.message);
    throw new Error(UNREADABLE);
  }
  const vrm = gltf.userData.vrm as VRM | undefined;
  if (!vrm || !vrm.humanoid) throw new Error(NOT_VRM);
  for (const name of REQUIRED_BONES) if (!vrm.humanoid.getNormalizedBoneNode(name)) throw new Error(missingBone(name));
  try {
    VRMUtils.removeUnnecessaryVertices(gltf.scene);
    VRMUtils.combineSkeletons(gltf.scene);
    VRMUtils.rotateVRM0(vrm);
  } catch {
    VRMUtils.deepDispose(gltf.scene);
    throw new Error(UNREADABLE);
  }
  return { vrm, json: gltf.parser.json as Record<string, unknown> };
}

function createRenderer(): StageRenderer {
  return new WebGLRenderer({ alpha: true, antialias: true, premultipliedAlpha: true, powerPreference: "low-power" });
}

export interface LoadOptions {
  /** Makes the renderer; the default is a WebGL renderer. */
  createRenderer?: () => StageRenderer;
  /** The renderer, light and desk of the character this one replaces, to take over (see `StageLoan`). */
  loan?: StageLoan;
}

/** A parsed model, not yet built into a character. */
export interface ParsedAvatar {
  readonly vrm: VRM;
  readonly extras: CharacterExtras;
  /** Frees the model when it will not be built after all. */
  discard(): void;
}

/** Parses the model and reads its extras; the asynchronous part of loading. */
export async function parseAvatar3D(bytes: Uint8Array): Promise<ParsedAvatar> {
  const { vrm, json } = await parseVrm(bytes);
  markStep("avatar:parsed");
  const rootExtras = json.extras;
  const vask = typeof rootExtras === "object" && rootExtras !== null ? (rootExtras as Record<string, unknown>).vask : undefined;
  return { vrm, extras: parseVaskExtras(vask), discard: () => VRMUtils.deepDispose(vrm.scene) };
}

/**
 * The character of a parsed model. What the check could not foresee and makes building fail (a
 * reference three-vrm follows into nothing) is a damaged model, not a fault of the page.
 */
function buildModel(parts: Avatar3DParts): Avatar3D {
  try {
    return new Avatar3D(parts);
  } catch (error) {
    console.error("the model could not be built:", error);
    throw new Error(UNREADABLE);
  }
}

/** Builds a parsed model into the container; synchronous, so that it can replace a character at once. */
export function buildAvatar3D(
  parsed: ParsedAvatar,
  id: string,
  settings: Config,
  look: Look | null,
  container: { appendChild(node: Node): unknown },
  options: LoadOptions = {},
): Avatar3D {
  const { vrm, extras } = parsed;
  const loan = options.loan;
  const renderer = loan?.renderer ?? (options.createRenderer ?? createRenderer)();
  try {
    const avatar = buildModel({ id, vrm, extras, settings, look, container, renderer, light: loan?.light, desk: loan?.desk });
    loan?.taken(avatar.desk === loan.desk);
    markStep("avatar:built");
    return avatar;
  } catch (error) {
    if (loan) {
      loan.returned();
    } else {
      renderer.dispose();
      renderer.forceContextLoss();
      renderer.domElement.remove();
    }
    parsed.discard();
    throw error;
  }
}

/** Loads a VRM character and builds it into the container. */
export async function loadAvatar3D(
  id: string,
  bytes: Uint8Array,
  settings: Config,
  look: Look | null,
  container: { appendChild(node: Node): unknown },
  options: LoadOptions = {},
): Promise<Avatar3D> {
  return buildAvatar3D(await parseAvatar3D(bytes), id, settings, look, container, options);
}
