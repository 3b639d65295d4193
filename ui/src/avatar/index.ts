// The avatar window program and the records it shares with the rest of the application.
export { runAvatarWindow } from "./window";
export { Avatar2D } from "./avatar2d";
export { EMPTY_STATE, STAGE_BACKGROUNDS, type CharacterCommand, type StateReport, type StageAvatar, type Look, type InputEvent, type TrackingFrame } from "./types";
