// Kuro, the shy shadow in a hood: no brows, no mouth line, only glowing eyes (and a small mouth
// when it opens). Pictures in canvas coordinates (800 × 800).
import { params, bones, MOTIONS, deskPalette, bone, part, lin, rigDocument } from "../lib/common.mjs";
import { circle, ellipse, path, stroke, armParts } from "../lib/svg.mjs";
import { partRecord as p, desk } from "../lib/art.mjs";

export const manifest = {
  formatVersion: 1,
  id: "vask.kuro",
  name: "Kuro",
  author: "Vellora",
  version: "2.0.0",
  description: "A shy shadow in a hood. Only the eyes give anything away.",
  license: "Comes with Vellora for its users.",
  tags: ["spirit", "hood", "faceless"],
};

const palette = {
  cloak: { label: "Cloak", default: "#4b3f72" },
  lining: { label: "Hood lining", default: "#2a2342" },
  shadow: { label: "Face shadow", default: "#15121f" },
  glow: { label: "Eyes", default: "#ffe27a" },
  skin: { label: "Hands", default: "#e9e4f5" },
  accent: { label: "Accent", default: "#ff7a59" },
  outline: { label: "Outline", default: "#191526" },
  ...deskPalette("#b7a58f", "#2b2540", "#efeaf7", "#ffe27a"),
};

const LINE = "{{outline}}";
const GLOW = "{{glow}}";
const outlined = (fill, width = 6) => `fill="${fill}" stroke="${LINE}" stroke-width="${width}" stroke-linejoin="round"`;

// ---- body ------------------------------------------------------------------------------------
const ROBE = "M344,428 L456,428 C498,458 528,560 546,654 L254,654 C272,560 302,458 344,428 Z";
const body = p("body", "body", [244, 416, 312, 246], 10,
  path(ROBE, `fill="{{cloak}}"`) +
  path("M456,440 C486,480 510,560 524,654 L546,654 C528,560 498,458 456,428 Z", `fill="{{cloak|darken:0.2}}"`) +
  path("M400,452 L400,654", stroke("{{cloak|darken:0.3}}", 5)) +
  path("M330,470 C320,520 310,580 304,640", stroke("{{cloak|lighten:0.18}}", 7)) +
  path(ROBE, stroke(LINE, 6)) +
  circle(400, 448, 12, `fill="{{accent}}" stroke="${LINE}" stroke-width="4"`));

// ---- head ------------------------------------------------------------------------------------
const tip = p("tip", "tip", [418, 132, 176, 110], 38,
  path("M428,204 C468,170 520,150 568,148 C582,149 582,164 570,170 C534,184 502,204 482,232 Z", outlined("{{cloak}}")) +
  path("M470,188 C500,172 530,162 556,158", stroke("{{cloak|lighten:0.18}}", 6)));

const horn = (x, dir) =>
  path(`M${x - 22},214 Q${x - 4 + dir * 6},196 ${x + dir * 20},142 Q${x + dir * 4 + 12},196 ${x + 22},212 Z`, outlined("{{lining|lighten:0.35}}", 5));
const horns = p("horns", "head", [300, 128, 200, 100], 39, horn(344, -1) + horn(456, 1), { slot: "headwear", variant: "horns" });

const HOOD = "M400,172 C482,172 542,240 542,330 C542,392 512,432 472,448 L328,448 C288,432 258,392 258,330 C258,240 318,172 400,172 Z";
const OPENING = "M400,238 C460,238 500,284 500,338 C500,394 456,424 400,424 C344,424 300,394 300,338 C300,284 340,238 400,238 Z";
const FACE = "M400,252 C452,252 486,292 486,340 C486,388 450,412 400,412 C350,412 314,388 314,340 C314,292 348,252 400,252 Z";
const head = p("head", "head", [248, 162, 304, 296], 40,
  path(HOOD, `fill="{{cloak}}"`) +
  path("M300,220 C330,192 360,184 396,182", stroke("{{cloak|lighten:0.2}}", 8)) +
  path("M512,300 C520,360 500,410 470,438", stroke("{{cloak|darken:0.22}}", 10)) +
  path(OPENING, `fill="{{lining}}"`) +
  path(FACE, `fill="{{shadow}}"`) +
  path(HOOD, stroke(LINE, 6)) +
  path(OPENING, stroke(LINE, 4)));

const blush = p("blush", "head", [306, 350, 188, 34], 42,
  ellipse(338, 367, 22, 10, `fill="{{accent}}" opacity="0.6"`) + ellipse(462, 367, 22, 10, `fill="{{accent}}" opacity="0.6"`));

const EYE_Y = 330;
const eye = (id, cx) =>
  p(id, "head", [cx - 30, 292, 60, 76], 44,
    ellipse(cx, EYE_Y, 26, 31, `fill="${GLOW}" opacity="0.18"`) +
    ellipse(cx, EYE_Y, 16, 21, `fill="${GLOW}"`) +
    ellipse(cx - 4, EYE_Y - 8, 4.5, 6.5, `fill="{{glow|lighten:0.8}}"`));
const eyeSmile = (id, cx) =>
  p(id, "head", [cx - 30, 302, 60, 50], 44.1,
    path(`M${cx - 18},338 Q${cx},310 ${cx + 18},338`, `${stroke(GLOW, 18)} opacity="0.2"`) + path(`M${cx - 18},338 Q${cx},310 ${cx + 18},338`, stroke(GLOW, 8)));

const mouthOpen = p("mouthOpen", "head", [378, 372, 44, 36], 45,
  ellipse(400, 386, 13, 10, `fill="{{glow|darken:0.45}}"`) + ellipse(400, 390, 8, 5, `fill="{{glow|darken:0.2}}" opacity="0.7"`),
  { mesh: [4, 2], pivot: [400, 378] });

const sweat = p("fxSweat", "head", [510, 236, 46, 60], 52,
  path("M532,246 Q548,270 544,280 A12.5,12.5 0 0 1 520,280 Q516,270 532,246 Z", `fill="{{skin}}" stroke="${LINE}" stroke-width="3.5" stroke-linejoin="round"`) +
  ellipse(527, 276, 3, 5, `fill="{{skin|lighten:0.9}}"`));
const ANGER = "M276,214 Q288,214 288,202 M300,202 Q300,214 312,214 M312,226 Q300,226 300,238 M288,238 Q288,226 276,226";
const anger = p("fxAnger", "head", [262, 188, 64, 64], 52, path(ANGER, stroke("{{skin|lighten:0.6}}", 14)) + path(ANGER, stroke("{{accent}}", 7)));

const halo = p("halo", "head", [312, 118, 176, 64], 53,
  ellipse(400, 150, 72, 17, `fill="none" stroke="${GLOW}" stroke-width="22" opacity="0.2"`) +
  ellipse(400, 150, 72, 17, `fill="none" stroke="${GLOW}" stroke-width="9"`),
  { slot: "headwear", variant: "halo" });

// ---- arms: wide sleeves of the cloak, small pale hands ---------------------------------------
const hand = (cx, cy, grow, fill, isLine) =>
  isLine
    ? ellipse(cx, cy, 21 + grow, 23 + grow, `fill="${fill}"`)
    : ellipse(cx, cy, 21, 23, `fill="${fill}"`) + path(`M${cx - 8},${cy + 12} L${cx - 8},${cy + 20} M${cx + 5},${cy + 13} L${cx + 5},${cy + 21}`, stroke("{{skin|darken:0.25}}", 3));
const arm = (side, shoulder, z) =>
  armParts({ side, shoulder, z, width: 50, width2: 46, outline: LINE, highlight: "{{cloak|lighten:0.2}}", fill: "{{cloak}}", hand, handFill: "{{skin}}", handSize: { r: 23, offset: 12 } });

const SHOULDER_L = [312, 478];
const SHOULDER_R = [488, 478];

const parts = [
  body, desk(), tip, horns, head, blush,
  eye("eyeL", 360), eye("eyeR", 440), eyeSmile("eyeSmileL", 360), eyeSmile("eyeSmileR", 440),
  mouthOpen, sweat, anger, halo,
  ...arm("L", SHOULDER_L, 60), ...arm("R", SHOULDER_R, 64),
];

const yaw = (id, amount) => part("headYaw", id, "x", lin(-1, 1, -amount, amount));
const pitch = (id, up, down) => part("headPitch", id, "y", lin(-1, 1, -up, down));

const bindings = [
  bone("bodyBounce", "root", "y", lin(-1, 1, 22, -22)),
  bone("bodyLean", "body", "rotation", lin(-1, 1, -5, 5)),
  bone("breath", "body", "y", lin(0, 1, 0, -3.5)),
  bone("breath", "head", "y", lin(0, 1, 0, -4)),
  bone("headYaw", "head", "x", lin(-1, 1, -10, 10)),
  bone("headPitch", "head", "y", lin(-1, 1, -8, 10)),
  bone("headRoll", "head", "rotation", lin(-1, 1, -12, 12)),
  bone("armLRot", "armL", "rotation", lin(-200, 200, -200, 200)),
  bone("foreLRot", "foreL", "rotation", lin(-170, 170, -170, 170)),
  bone("armRRot", "armR", "rotation", lin(-200, 200, -200, 200)),
  bone("foreRRot", "foreR", "rotation", lin(-170, 170, -170, 170)),
  // eyes
  part("eyeOpenL", "eyeL", "scaleY", lin(0, 1, 0.08, 1)),
  part("eyeOpenR", "eyeR", "scaleY", lin(0, 1, 0.08, 1)),
  part("eyeSmile", "eyeL", "opacity", [[0, 1], [0.55, 0]]),
  part("eyeSmile", "eyeR", "opacity", [[0, 1], [0.55, 0]]),
  part("eyeSmile", "eyeSmileL", "opacity", [[0.25, 0], [0.8, 1]]),
  part("eyeSmile", "eyeSmileR", "opacity", [[0.25, 0], [0.8, 1]]),
  part("eyeX", "eyeL", "x", lin(-1, 1, -10, 10)),
  part("eyeX", "eyeR", "x", lin(-1, 1, -10, 10)),
  part("eyeY", "eyeL", "y", lin(-1, 1, -8, 8)),
  part("eyeY", "eyeR", "y", lin(-1, 1, -8, 8)),
  yaw("eyeL", 16), yaw("eyeR", 16), pitch("eyeL", 7, 10), pitch("eyeR", 7, 10),
  yaw("eyeSmileL", 16), yaw("eyeSmileR", 16), pitch("eyeSmileL", 7, 10), pitch("eyeSmileR", 7, 10),
  // without brows the eyes carry the mood: they tilt, narrow and widen
  part("browL", "eyeL", "rotation", [[-1, -16], [0, 0], [1, 0]]),
  part("browR", "eyeR", "rotation", [[-1, 16], [0, 0], [1, 0]]),
  part("fxAnger", "eyeL", "rotation", lin(0, 1, 0, 48)),
  part("fxAnger", "eyeR", "rotation", lin(0, 1, 0, -48)),
  part("browL", "eyeL", "scaleY", [[-1, 0.7], [0, 1], [1, 1.2]]),
  part("browR", "eyeR", "scaleY", [[-1, 0.7], [0, 1], [1, 1.2]]),
  // mouth
  part("mouthOpen", "mouthOpen", "scaleY", lin(0, 1, 0.3, 1)),
  part("mouthOpen", "mouthOpen", "opacity", [[0, 0], [0.1, 1]]),
  part("mouthWide", "mouthOpen", "scaleX", lin(-1, 1, 0.7, 1.5)),
  yaw("mouthOpen", 16), pitch("mouthOpen", 7, 10),
  // effects
  part("blush", "blush", "opacity", lin(0, 1, 0, 1)),
  part("fxSweat", "fxSweat", "opacity", [[0, 0], [0.3, 1]]),
  part("fxSweat", "fxSweat", "y", lin(0, 1, -12, 0)),
  part("fxAnger", "fxAnger", "opacity", [[0, 0], [0.3, 1]]),
  yaw("blush", 14),
];

export const rig = rigDocument({
  palette,
  params: params([]),
  bones: bones({
    bodyTip: [400, 440],
    head: [400, 420],
    headTip: [400, 170],
    shoulderL: SHOULDER_L,
    shoulderR: SHOULDER_R,
    extras: [{ id: "tip", parent: "head", pivot: [470, 176], tip: [560, 150] }],
  }),
  parts,
  bindings,
  physics: [{ bone: "tip", stiffness: 70, damping: 6, maxAngle: 30, gravity: 300 }],
  slots: [
    {
      id: "headwear",
      label: "Headwear",
      variants: [{ id: "none", label: "None" }, { id: "halo", label: "Halo" }, { id: "horns", label: "Little horns" }],
      default: "none",
    },
  ],
  motions: MOTIONS,
});
