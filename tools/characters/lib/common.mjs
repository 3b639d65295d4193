// Rig data shared by the three built-in 2D characters: parameters, arm bones, hand chains,
// expressions, the six common motions and the desk scene. Each character adds its own art and extras.

const STANDARD = [
  ["headYaw", -1, 1, 0],
  ["headPitch", -1, 1, 0],
  ["headRoll", -1, 1, 0],
  ["bodyLean", -1, 1, 0],
  ["bodyBounce", -1, 1, 0],
  ["breath", 0, 1, 0],
  ["eyeOpenL", 0, 1, 1],
  ["eyeOpenR", 0, 1, 1],
  ["eyeSmile", 0, 1, 0],
  ["eyeX", -1, 1, 0],
  ["eyeY", -1, 1, 0],
  ["browL", -1, 1, 0],
  ["browR", -1, 1, 0],
  ["mouthOpen", 0, 1, 0],
  ["mouthSmile", -1, 1, 0],
  ["mouthWide", -1, 1, 0],
  ["blush", 0, 1, 0],
  ["fxSweat", 0, 1, 0],
  ["fxAnger", 0, 1, 0],
];

const ARM_PARAMS = [
  ["armLRot", -200, 200],
  ["foreLRot", -170, 170],
  ["armRRot", -200, 200],
  ["foreRRot", -170, 170],
];

/** The standard parameters, then the character's extras (-1..1), then the arm rotations in degrees. */
export function params(extras) {
  return [
    ...STANDARD.map(([id, min, max, def]) => ({ id, group: "standard", min, max, default: def })),
    ...extras.map((id) => ({ id, group: "extras", min: -1, max: 1, default: 0 })),
    ...ARM_PARAMS.map(([id, min, max]) => ({ id, group: "arms", min, max, default: 0 })),
  ];
}

/**
 * world, root, body, head, both arms (upper arm at the shoulder, forearm and hand 150 below each),
 * then the character's extra bones.
 */
export function bones({ bodyTip, head, headTip, shoulderL, shoulderR, extras }) {
  const arm = (side, [x, y]) => [
    { id: `arm${side}`, parent: "body", pivot: [x, y], tip: [x, y + 150] },
    { id: `fore${side}`, parent: `arm${side}`, pivot: [x, y + 150], tip: [x, y + 300] },
    { id: `hand${side}`, parent: `fore${side}`, pivot: [x, y + 300] },
  ];
  return [
    { id: "world", pivot: [400, 800] },
    { id: "root", parent: "world", pivot: [400, 640] },
    { id: "body", parent: "root", pivot: [400, 600], tip: bodyTip },
    { id: "head", parent: "body", pivot: head, tip: headTip },
    ...arm("L", shoulderL),
    ...arm("R", shoulderR),
    ...extras,
  ];
}

export const IK = [
  { id: "L", upper: "armL", lower: "foreL", bend: 1, hand: { bone: "handL", angle: 0 } },
  { id: "R", upper: "armR", lower: "foreR", bend: -1, hand: { bone: "handR", angle: 0 } },
];

export const EXPRESSIONS = [
  { id: "happy", label: "Happy", values: { eyeSmile: 1, mouthSmile: 1, browL: 0.3, browR: 0.3 } },
  { id: "sad", label: "Sad", values: { mouthSmile: -1, browL: -0.8, browR: -0.8, eyeOpenL: 0.6, eyeOpenR: 0.6, headPitch: 0.4 } },
  { id: "angry", label: "Angry", values: { mouthSmile: -0.7, browL: -1, browR: -1, fxAnger: 1, eyeOpenL: 0.75, eyeOpenR: 0.75 } },
  { id: "surprised", label: "Surprised", values: { mouthOpen: 0.8, mouthWide: -0.6, browL: 1, browR: 1, headPitch: -0.3 } },
  { id: "shy", label: "Shy", values: { blush: 1, mouthSmile: 0.4, eyeY: 0.6, eyeX: 0.4, headRoll: 0.4 } },
  { id: "nervous", label: "Nervous", values: { fxSweat: 1, mouthSmile: -0.3, browL: 0.5, browR: -0.3, mouthWide: 0.5 } },
  { id: "sleepy", label: "Sleepy", values: { eyeOpenL: 0.25, eyeOpenR: 0.25, headPitch: 0.5, browL: -0.3, browR: -0.3 } },
];

// Key frames are [seconds, value]; arm rotations are degrees added to the hanging rest pose.
const hold = (t0, t1, t2, t3, v) => [[t0, 0], [t1, v], [t2, v], [t3, 0]];

export const MOTIONS = [
  {
    id: "nod",
    label: "Nod",
    duration: 0.9,
    tracks: { headPitch: [[0, 0], [0.18, 0.7], [0.4, -0.15], [0.6, 0.45], [0.9, 0]] },
  },
  {
    id: "shake",
    label: "Shake head",
    duration: 1,
    tracks: { headYaw: [[0, 0], [0.15, -0.75], [0.38, 0.75], [0.6, -0.6], [0.8, 0.35], [1, 0]] },
  },
  {
    id: "jump",
    label: "Jump",
    duration: 0.7,
    tracks: {
      bodyBounce: [[0, 0], [0.1, -0.45], [0.28, 1], [0.45, 0.6], [0.56, -0.3], [0.64, 0.05], [0.7, 0]],
      eyeSmile: hold(0, 0.12, 0.55, 0.7, 1),
    },
  },
  {
    id: "wave",
    label: "Wave",
    duration: 1.8,
    tracks: {
      armRRot: [[0, -60], [0.28, -150], [1.55, -150], [1.8, -60]],
      foreRRot: [[0, 100], [0.26, 100], [0.42, -30], [0.6, -60], [0.8, -15], [1, -60], [1.2, -15], [1.38, -45], [1.55, 100], [1.8, 100]],
      headRoll: hold(0, 0.3, 1.5, 1.8, 0.35),
      eyeSmile: hold(0, 0.2, 1.6, 1.8, 1),
      mouthOpen: [[0, 0], [0.25, 0.45], [0.9, 0.3], [1.5, 0.45], [1.8, 0]],
      mouthSmile: hold(0, 0.2, 1.6, 1.8, 1),
    },
    ik: { R: [[0, 1], [0.25, 0], [1.55, 0], [1.8, 1]] },
  },
  {
    id: "cheer",
    label: "Cheer",
    duration: 1.6,
    tracks: {
      armLRot: [[0, 60], [0.2, 155], [0.5, 130], [0.78, 160], [1.06, 130], [1.35, 155], [1.6, 60]],
      foreLRot: [[0, -100], [0.2, -100], [0.34, 25], [1.2, 25], [1.36, -100], [1.6, -100]],
      armRRot: [[0, -60], [0.2, -155], [0.5, -130], [0.78, -160], [1.06, -130], [1.35, -155], [1.6, -60]],
      foreRRot: [[0, 100], [0.2, 100], [0.34, -25], [1.2, -25], [1.36, 100], [1.6, 100]],
      bodyBounce: [[0, 0], [0.22, 0.7], [0.36, 0], [0.5, 0.7], [0.64, 0], [0.78, 0.7], [0.92, 0], [1.06, 0.6], [1.2, 0], [1.6, 0]],
      eyeSmile: hold(0, 0.15, 1.4, 1.6, 1),
      mouthOpen: hold(0, 0.2, 1.35, 1.6, 0.75),
      mouthSmile: hold(0, 0.15, 1.4, 1.6, 1),
    },
    ik: { L: [[0, 1], [0.2, 0], [1.35, 0], [1.6, 1]], R: [[0, 1], [0.2, 0], [1.35, 0], [1.6, 1]] },
  },
  {
    id: "laugh",
    label: "Laugh",
    duration: 1.4,
    tracks: {
      bodyBounce: [[0, 0], [0.15, 0.35], [0.3, 0], [0.45, 0.35], [0.6, 0], [0.75, 0.35], [0.9, 0], [1.05, 0.3], [1.2, 0], [1.4, 0]],
      eyeSmile: hold(0, 0.12, 1.2, 1.4, 1),
      headPitch: [[0, 0], [0.2, -0.35], [0.6, -0.25], [1, -0.35], [1.4, 0]],
      mouthOpen: [[0, 0], [0.15, 0.85], [0.3, 0.45], [0.45, 0.85], [0.6, 0.45], [0.75, 0.85], [0.9, 0.45], [1.05, 0.8], [1.2, 0.3], [1.4, 0]],
      mouthSmile: hold(0, 0.12, 1.2, 1.4, 1),
    },
  },
];

export const SCENE = {
  keyboard: { quad: [[150, 606], [452, 606], [466, 716], [136, 716]], z: 34 },
  mouse: { quad: [[520, 612], [672, 612], [688, 716], [516, 716]], z: 34 },
  gamepad: { center: [400, 668], width: 190, z: 58 },
  hands: {
    left: { ik: "L", rest: [270, 670] },
    right: { ik: "R", rest: [600, 665] },
    keyOffset: [0, -26],
    mouseOffset: [0, -22],
  },
};

/** The desk palette entries that end every palette. */
export function deskPalette(desk, base, key, accent) {
  return {
    desk: { label: "Desk", default: desk },
    propBase: { label: "Keyboard", default: base },
    propKey: { label: "Keys", default: key },
    propAccent: { label: "Key highlight", default: accent },
  };
}

// Binding helpers: one record per call, in the order written.
export const bone = (param, id, prop, curve, mode) => ({ param, target: { bone: id, prop }, curve, ...(mode ? { mode } : {}) });
export const part = (param, id, prop, curve, mode) => ({ param, target: { part: id, prop }, curve, ...(mode ? { mode } : {}) });
/** A linear curve from the parameter's range [a, b] to the property values [from, to]. */
export const lin = (a, b, from, to) => [[a, from], [b, to]];

/** The whole rig document in its field order. */
export function rigDocument({ palette, params, bones, parts, bindings, physics, slots, motions }) {
  return {
    formatVersion: 1,
    canvas: { width: 800, height: 800 },
    palette,
    params,
    bones,
    parts,
    bindings,
    ik: IK,
    physics,
    slots,
    expressions: EXPRESSIONS,
    motions,
    scene: SCENE,
  };
}
