// What the three built-in 2D characters must hold, written out by hand (not read from the generator):
// counts, bones, chains, physics, palettes, slots, z-order, expressions, motions and the desk scene.
type P = [number, number];

export interface BuiltinFacts {
  id: string;
  name: string;
  description: string;
  tags: string[];
  counts: { parts: number; bones: number; params: number; bindings: number; ik: number; physics: number; palette: number; slots: number; expressions: number; motions: number };
  extras: string[];
  bones: [id: string, parent: string | null, pivot: P, tip: P | null][];
  physics: { bone: string; stiffness: number; damping: number; maxAngle: number; gravity?: number }[];
  palette: [key: string, label: string, colour: string][];
  slots: { id: string; label: string; variants: [string, string][]; default: string }[];
  /** Part id → [slot, variant]. */
  bound: Record<string, [string, string]>;
  /** Parts beyond the common ones (slot parts excluded). */
  ownParts: string[];
  z: Record<string, number>;
  motions: string[];
}

export const COMMON_PARTS = [
  "desk", "body", "head", "blush", "eyeL", "eyeR", "eyeSmileL", "eyeSmileR", "mouthOpen", "fxSweat", "fxAnger",
  ...["L", "R"].flatMap((s) => [`arm${s}_line`, `fore${s}_line`, `hand${s}_line`, `arm${s}_fill`, `fore${s}_fill`, `hand${s}_fill`]),
];

const STANDARD: [string, number, number, number][] = [
  ["headYaw", -1, 1, 0], ["headPitch", -1, 1, 0], ["headRoll", -1, 1, 0], ["bodyLean", -1, 1, 0], ["bodyBounce", -1, 1, 0],
  ["breath", 0, 1, 0], ["eyeOpenL", 0, 1, 1], ["eyeOpenR", 0, 1, 1], ["eyeSmile", 0, 1, 0], ["eyeX", -1, 1, 0], ["eyeY", -1, 1, 0],
  ["browL", -1, 1, 0], ["browR", -1, 1, 0], ["mouthOpen", 0, 1, 0], ["mouthSmile", -1, 1, 0], ["mouthWide", -1, 1, 0],
  ["blush", 0, 1, 0], ["fxSweat", 0, 1, 0], ["fxAnger", 0, 1, 0],
];

/** id, group, min, max, default of every parameter in order. */
export function expectedParams(extras: string[]): [string, string, number, number, number][] {
  return [
    ...STANDARD.map(([id, min, max, d]) => [id, "standard", min, max, d] as [string, string, number, number, number]),
    ...extras.map((id) => [id, "extras", -1, 1, 0] as [string, string, number, number, number]),
    ["armLRot", "arms", -200, 200, 0], ["foreLRot", "arms", -170, 170, 0], ["armRRot", "arms", -200, 200, 0], ["foreRRot", "arms", -170, 170, 0],
  ];
}

function armBones([lx, ly]: P, [rx, ry]: P): BuiltinFacts["bones"] {
  return [
    ["armL", "body", [lx, ly], [lx, ly + 150]], ["foreL", "armL", [lx, ly + 150], [lx, ly + 300]], ["handL", "foreL", [lx, ly + 300], null],
    ["armR", "body", [rx, ry], [rx, ry + 150]], ["foreR", "armR", [rx, ry + 150], [rx, ry + 300]], ["handR", "foreR", [rx, ry + 300], null],
  ];
}
const base = (bodyTip: P, head: P, headTip: P): BuiltinFacts["bones"] => [
  ["world", null, [400, 800], null], ["root", "world", [400, 640], null], ["body", "root", [400, 600], bodyTip], ["head", "body", head, headTip],
];

const DESK_PALETTE = (desk: string, b: string, k: string, a: string): [string, string, string][] => [
  ["desk", "Desk", desk], ["propBase", "Keyboard", b], ["propKey", "Keys", k], ["propAccent", "Key highlight", a],
];
const COMMON_Z = { body: 10, desk: 30, head: 40, blush: 42, eyeL: 44, eyeR: 44, eyeSmileL: 44.1, eyeSmileR: 44.1, fxSweat: 52, fxAnger: 52 };
const SIX = ["nod", "shake", "jump", "wave", "cheer", "laugh"];

export const BUILTINS: BuiltinFacts[] = [
  {
    id: "vask.miso",
    name: "Miso",
    description: "A small fox who types along with you.",
    tags: ["animal", "fox", "cute"],
    counts: { parts: 41, bones: 13, params: 25, bindings: 72, ik: 2, physics: 3, palette: 12, slots: 2, expressions: 7, motions: 7 },
    extras: ["tailWag", "earTwitch"],
    bones: [
      ...base([400, 430], [400, 384], [400, 150]),
      ...armBones([300, 468], [500, 468]),
      ["tail", "body", [472, 600], [642, 430]], ["earL", "head", [314, 194], [280, 84]], ["earR", "head", [486, 194], [520, 84]],
    ],
    physics: [
      { bone: "tail", stiffness: 60, damping: 7, maxAngle: 24 },
      { bone: "earL", stiffness: 260, damping: 14, maxAngle: 14 },
      { bone: "earR", stiffness: 260, damping: 14, maxAngle: 14 },
    ],
    palette: [
      ["fur", "Fur", "#f28c38"], ["cream", "Cream", "#fff1dc"], ["socks", "Paws and ear tips", "#5b3423"], ["eye", "Eyes", "#2f1c14"],
      ["iris", "Eye colour", "#b8672a"], ["outline", "Face lines", "#3a2318"], ["outfit", "Outfit", "#5b8def"], ["accent", "Accent", "#ffd166"],
      ...DESK_PALETTE("#d9b08c", "#3d4257", "#f4f1ea", "#ff7a59"),
    ],
    slots: [
      { id: "outfit", label: "Outfit", variants: [["none", "None"], ["hoodie", "Hoodie"], ["scarf", "Scarf"]], default: "hoodie" },
      { id: "headwear", label: "Headwear", variants: [["none", "None"], ["headphones", "Headphones"], ["glasses", "Glasses"]], default: "none" },
    ],
    bound: {
      outfit_hood: ["outfit", "hoodie"], outfit_hoodie: ["outfit", "hoodie"], sleeve_armL: ["outfit", "hoodie"], sleeve_foreL: ["outfit", "hoodie"],
      sleeve_armR: ["outfit", "hoodie"], sleeve_foreR: ["outfit", "hoodie"], outfit_scarf: ["outfit", "scarf"],
      headphones_band: ["headwear", "headphones"], headphones_cups: ["headwear", "headphones"], glasses: ["headwear", "glasses"],
    },
    ownParts: ["tail", "neck", "earL", "earR", "browL", "browR", "nose", "mouthLine"],
    z: {
      ...COMMON_Z, tail: 5, outfit_hood: 6, neck: 9, outfit_hoodie: 12, outfit_scarf: 12, earL: 38, earR: 38, headphones_band: 39,
      mouthLine: 45, mouthOpen: 45.1, browL: 46, browR: 46, nose: 46, glasses: 47, headphones_cups: 50,
    },
    motions: [...SIX, "wag"],
  },
  {
    id: "vask.bolt",
    name: "Bolt",
    description: "A cheerful robot whose face is a little screen.",
    tags: ["robot", "cute"],
    counts: { parts: 29, bones: 11, params: 24, bindings: 56, ik: 2, physics: 1, palette: 10, slots: 1, expressions: 7, motions: 7 },
    extras: ["antenna"],
    bones: [...base([400, 440], [400, 420], [400, 180]), ...armBones([306, 484], [494, 484]), ["antenna", "head", [400, 186], [400, 110]]],
    physics: [{ bone: "antenna", stiffness: 90, damping: 5, maxAngle: 32 }],
    palette: [
      ["metal", "Body", "#c9d3e0"], ["trim", "Trim", "#7d8aa3"], ["screen", "Screen", "#1b2233"], ["led", "Face lights", "#5ef2d6"],
      ["accent", "Accent", "#ff7a59"], ["outline", "Outline", "#262b3a"],
      ...DESK_PALETTE("#9aa7bd", "#2a3042", "#eef2f8", "#5ef2d6"),
    ],
    slots: [{ id: "outfit", label: "Accessory", variants: [["none", "None"], ["bowtie", "Bow tie"], ["cape", "Cape"]], default: "none" }],
    bound: { bowtie: ["outfit", "bowtie"], cape: ["outfit", "cape"] },
    ownParts: ["antenna", "browL", "browR", "mouthLine"],
    z: { ...COMMON_Z, cape: 8, bowtie: 12, antenna: 38, mouthLine: 45, mouthOpen: 45.1, browL: 46, browR: 46 },
    motions: [...SIX, "beep"],
  },
  {
    id: "vask.kuro",
    name: "Kuro",
    description: "A shy shadow in a hood. Only the eyes give anything away.",
    tags: ["spirit", "hood", "faceless"],
    counts: { parts: 26, bones: 11, params: 23, bindings: 45, ik: 2, physics: 1, palette: 11, slots: 1, expressions: 7, motions: 6 },
    extras: [],
    bones: [...base([400, 440], [400, 420], [400, 170]), ...armBones([312, 478], [488, 478]), ["tip", "head", [470, 176], [560, 150]]],
    physics: [{ bone: "tip", stiffness: 70, damping: 6, maxAngle: 30, gravity: 300 }],
    palette: [
      ["cloak", "Cloak", "#4b3f72"], ["lining", "Hood lining", "#2a2342"], ["shadow", "Face shadow", "#15121f"], ["glow", "Eyes", "#ffe27a"],
      ["skin", "Hands", "#e9e4f5"], ["accent", "Accent", "#ff7a59"], ["outline", "Outline", "#191526"],
      ...DESK_PALETTE("#b7a58f", "#2b2540", "#efeaf7", "#ffe27a"),
    ],
    slots: [{ id: "headwear", label: "Headwear", variants: [["none", "None"], ["halo", "Halo"], ["horns", "Little horns"]], default: "none" }],
    bound: { halo: ["headwear", "halo"], horns: ["headwear", "horns"] },
    ownParts: ["tip"],
    z: { ...COMMON_Z, tip: 38, horns: 39, mouthOpen: 45, halo: 53 },
    motions: SIX,
  },
];

export const IK_CHAINS = [
  { id: "L", upper: "armL", lower: "foreL", bend: 1, hand: { bone: "handL", angle: 0 } },
  { id: "R", upper: "armR", lower: "foreR", bend: -1, hand: { bone: "handR", angle: 0 } },
];

export const EXPRESSIONS: [string, string, Record<string, number>][] = [
  ["happy", "Happy", { eyeSmile: 1, mouthSmile: 1, browL: 0.3, browR: 0.3 }],
  ["sad", "Sad", { mouthSmile: -1, browL: -0.8, browR: -0.8, eyeOpenL: 0.6, eyeOpenR: 0.6, headPitch: 0.4 }],
  ["angry", "Angry", { mouthSmile: -0.7, browL: -1, browR: -1, fxAnger: 1, eyeOpenL: 0.75, eyeOpenR: 0.75 }],
  ["surprised", "Surprised", { mouthOpen: 0.8, mouthWide: -0.6, browL: 1, browR: 1, headPitch: -0.3 }],
  ["shy", "Shy", { blush: 1, mouthSmile: 0.4, eyeY: 0.6, eyeX: 0.4, headRoll: 0.4 }],
  ["nervous", "Nervous", { fxSweat: 1, mouthSmile: -0.3, browL: 0.5, browR: -0.3, mouthWide: 0.5 }],
  ["sleepy", "Sleepy", { eyeOpenL: 0.25, eyeOpenR: 0.25, headPitch: 0.5, browL: -0.3, browR: -0.3 }],
];

/** id, label, duration, track parameters, IK chains. */
export const MOTIONS: Record<string, [string, number, string[], string[]]> = {
  nod: ["Nod", 0.9, ["headPitch"], []],
  shake: ["Shake head", 1, ["headYaw"], []],
  jump: ["Jump", 0.7, ["bodyBounce", "eyeSmile"], []],
  wave: ["Wave", 1.8, ["armRRot", "foreRRot", "headRoll", "eyeSmile", "mouthOpen", "mouthSmile"], ["R"]],
  cheer: ["Cheer", 1.6, ["armLRot", "foreLRot", "armRRot", "foreRRot", "bodyBounce", "eyeSmile", "mouthOpen", "mouthSmile"], ["L", "R"]],
  laugh: ["Laugh", 1.4, ["bodyBounce", "eyeSmile", "headPitch", "mouthOpen", "mouthSmile"], []],
  wag: ["Wag tail", 1.6, ["tailWag", "earTwitch"], []],
  beep: ["Beep", 1.2, ["antenna", "eyeSmile", "mouthOpen"], []],
};

export const SCENE = {
  keyboard: { quad: [[150, 606], [452, 606], [466, 716], [136, 716]], z: 34 },
  mouse: { quad: [[520, 612], [672, 612], [688, 716], [516, 716]], z: 34 },
  gamepad: { center: [400, 668], width: 190, z: 58 },
  hands: { left: { ik: "L", rest: [270, 670] }, right: { ik: "R", rest: [600, 665] }, keyOffset: [0, -26], mouseOffset: [0, -22] },
};

export const INDEX = [
  { id: "vask.miso", name: "Miso", file: "vask.miso.vask", kind: "2d" },
  { id: "vask.bolt", name: "Bolt", file: "vask.bolt.vask", kind: "2d" },
  { id: "vask.kuro", name: "Kuro", file: "vask.kuro.vask", kind: "2d" },
  { id: "vask.miso3d", name: "Miso 3D", file: "vask.miso3d.vrm", kind: "3d" },
  { id: "vask.mochi", name: "Mochi", file: "vask.mochi.vrm", kind: "3d" },
  { id: "vask.sumi", name: "Sumi", file: "vask.sumi.vrm", kind: "3d" },
];
