// The 3D character: loaded by the avatar window the first time a character is a glTF model.
export { loadAvatar3D, parseAvatar3D, buildAvatar3D, type LoadOptions, type ParsedAvatar } from "./load";
export { Avatar3D, type StageLoan, type StageRenderer } from "./avatar3d";
export { parseVaskExtras, DESK_PALETTE, type CharacterExtras } from "./extras";
export { ARM_PARAMS, RESERVED_EXPRESSIONS, MOTIONS_3D } from "./definitions";
export { Desk3D } from "./desk3d";
