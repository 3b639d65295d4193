// The character stage's 2D core: package format, rig runtime, parameter mixer and animators.
export { LIMITS, STANDARD_PARAMS, type StandardParam } from "../package/limits";
export { clamp, lerp, wrapAngle, lerpAngle, curveAt, damp, seededRandom, type Curve } from "../common/math";
export { ManifestSchema, RigSchema, type Manifest, type RigDocument, type DocumentResult } from "../package/schema";
export { checkSvgSafety, applyPalette, shadeColor, resolvePalette } from "../package/svg";
export { loadPackage, validatePackage, isGlb, PackageError, LOAD_MESSAGES, type CharacterPackage } from "../package/package";
export { rasterizePart } from "./rig/rasterize";
export { Rig, RigPart, type ParamDef } from "./rig/rig";
export { ParamLayer, ParamMixer, LAYER_PRIORITIES, AVATAR_LAYERS, createAvatarLayers, type MixTarget, type AvatarLayerName } from "./mixer/mixer";
export { IdleAnimator, ExpressionPlayer, MotionPlayer, type ExpressionDef, type MotionDef } from "./mixer/animators";
