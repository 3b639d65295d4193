// The records the avatar window shares with the rest of the application: the commands it obeys,
// the state it reports, the input and tracking it receives, and what every character offers it.
import type { Config, Look } from "../bridge";

export type { Look };

/** The payload of "vask://command"; producers check their own fields. */
export interface CharacterCommand {
  type: string;
  [field: string]: unknown;
}

export interface StateCharacter {
  id: string;
  name: string;
  author: string;
  version: string;
}

export interface StateParam {
  id: string;
  min: number;
  max: number;
  default: number;
  group?: string;
}

export interface StateReport {
  character: StateCharacter | null;
  params: StateParam[];
  palette: { key: string; label: string; value: string; default: string }[];
  slots: { id: string; label: string; value: string; variants: { id: string; label: string }[] }[];
  expressions: { id: string; label: string }[];
  motions: { id: string; label: string }[];
  expression: string | null;
  error: string | null;
  characters: { id: string; name: string }[];
}

/** The report while no character is shown; callers copy it before filling in error and characters. */
export const EMPTY_STATE: Readonly<StateReport> = Object.freeze({
  character: null,
  params: [],
  palette: [],
  slots: [],
  expressions: [],
  motions: [],
  expression: null,
  error: null,
  characters: [],
});

/** One record of "vask://input". A key's code is empty when the capture withholds which key it is. */
export type InputEvent =
  | { t: "k"; code: string; down: boolean; ts?: number }
  | { t: "m"; u: number; v: number; dx?: number; dy?: number; ts?: number }
  | { t: "b"; button: "left" | "right" | "middle"; down: boolean; ts?: number }
  | { t: "ga"; lx: number; ly: number; rx: number; ry: number; ts?: number }
  | { t: "gb"; name: string; down: boolean; ts?: number }
  | { t: "reset"; ts?: number };

/** A hand the webcam sees: its place in the camera picture and, when known, beside the face. */
export interface WebcamHand {
  u: number;
  v: number;
  rx?: number;
  ry?: number;
}

/** One record of "vask://tracking"; the speech mouth timer sends "voice" frames of this shape too. */
export interface TrackingFrame {
  source: string;
  active: boolean;
  params?: Record<string, number>;
  hands?: { left?: WebcamHand | null; right?: WebcamHand | null };
}

/** What the window program drives: the 2D character here, the 3D one elsewhere. */
export interface StageAvatar {
  readonly kind: "2d" | "3d";
  readonly id: string;
  layout(width: number, height: number, resolution: number): void;
  update(dt: number): void;
  render(): void;
  setConfig(settings: Config): void;
  input(event: InputEvent): void;
  track(frame: TrackingFrame): void;
  command(cmd: CharacterCommand): string | null;
  look(): Look;
  state(): StateReport;
  dispose(): void;
}

export const STAGE_BACKGROUNDS: Readonly<Record<Config["background"], string>> = Object.freeze({
  transparent: "transparent",
  green: "#00ff00",
  magenta: "#ff00ff",
});
