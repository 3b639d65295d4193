// Miso, the small fox. Pictures are drawn in canvas coordinates (800 × 800); see ../lib/svg.mjs.
import { params, bones, MOTIONS, deskPalette, bone, part, lin, rigDocument } from "../lib/common.mjs";
import { capsule, circle, ellipse, path, stroke, mirror, armParts } from "../lib/svg.mjs";
import { partRecord as p, desk as deskPart } from "../lib/art.mjs";

export const manifest = {
  formatVersion: 1,
  id: "vask.miso",
  name: "Miso",
  author: "Vellora",
  version: "2.0.0",
  description: "A small fox who types along with you.",
  license: "Comes with Vellora for its users.",
  tags: ["animal", "fox", "cute"],
};

const palette = {
  fur: { label: "Fur", default: "#f28c38" },
  cream: { label: "Cream", default: "#fff1dc" },
  socks: { label: "Paws and ear tips", default: "#5b3423" },
  eye: { label: "Eyes", default: "#2f1c14" },
  iris: { label: "Eye colour", default: "#b8672a" },
  outline: { label: "Face lines", default: "#3a2318" },
  outfit: { label: "Outfit", default: "#5b8def" },
  accent: { label: "Accent", default: "#ffd166" },
  ...deskPalette("#d9b08c", "#3d4257", "#f4f1ea", "#ff7a59"),
};

const LINE = "{{outline}}";
const WHITE = "{{cream|lighten:1}}";
const outlined = (fill, width = 6) => `fill="${fill}" stroke="${LINE}" stroke-width="${width}" stroke-linejoin="round"`;

// ---- body and back --------------------------------------------------------------------------
const TAIL = "M468,612 C520,602 560,560 588,504 C603,472 620,440 646,420 C668,406 684,428 674,456 C662,494 640,544 602,592 C572,628 522,644 478,638 Z";
const TAIL_TIP = "M606,476 C620,448 634,430 646,420 C668,406 684,428 674,456 C668,474 660,490 650,506 C638,492 622,482 606,476 Z";
const tail = p("tail", "tail", [444, 396, 248, 256], 5,
  path(TAIL, `fill="{{fur}}"`) +
  path("M480,626 C540,618 590,570 620,510", stroke("{{fur|darken:0.12}}", 10)) +
  path(TAIL_TIP, `fill="{{cream}}"`) +
  path(TAIL, stroke(LINE, 6)));

const hood = p("outfit_hood", "body", [276, 344, 248, 138], 6,
  path("M298,472 C278,420 298,372 340,358 L460,358 C502,372 522,420 502,472 Z", outlined("{{outfit|darken:0.2}}")),
  { slot: "outfit", variant: "hoodie" });

const neck = p("neck", "body", [356, 362, 88, 86], 9,
  path("M372,372 L428,372 L434,444 L366,444 Z", `fill="{{cream|darken:0.08}}"`) +
  path("M372,372 L367,444 M428,372 L433,444", stroke(LINE, 6)));

const BODY = "M400,430 C455,430 488,446 500,478 C512,520 520,580 524,652 L276,652 C280,580 288,520 300,478 C312,446 345,430 400,430 Z";
const body = p("body", "body", [264, 420, 272, 240], 10,
  path(BODY, `fill="{{fur}}"`) +
  ellipse(400, 566, 64, 80, `fill="{{cream}}"`) +
  path(BODY, stroke(LINE, 6)));

const HOODIE = "M400,424 C462,424 496,442 508,478 C520,522 528,580 532,656 L268,656 C272,580 280,522 292,478 C304,442 338,424 400,424 Z";
const hoodie = p("outfit_hoodie", "body", [256, 412, 288, 252], 12,
  path(HOODIE, `fill="{{outfit}}"`) +
  path("M300,500 C320,540 326,600 322,656", stroke("{{outfit|darken:0.12}}", 8)) +
  path("M500,500 C480,540 474,600 478,656", stroke("{{outfit|darken:0.12}}", 8)) +
  path("M342,566 L458,566 L472,628 L328,628 Z", `fill="{{outfit|darken:0.1}}" stroke="{{outfit|darken:0.32}}" stroke-width="4" stroke-linejoin="round"`) +
  path("M350,434 Q400,478 450,434", stroke("{{outfit|darken:0.32}}", 6)) +
  path("M382,456 L378,508 M418,456 L422,508", stroke("{{accent}}", 6)) +
  circle(378, 512, 6, `fill="{{accent}}" stroke="${LINE}" stroke-width="3"`) +
  circle(422, 512, 6, `fill="{{accent}}" stroke="${LINE}" stroke-width="3"`) +
  path(HOODIE, stroke(LINE, 6)),
  { slot: "outfit", variant: "hoodie" });

const scarf = p("outfit_scarf", "body", [322, 402, 158, 136], 12,
  path("M430,444 L456,522 L424,530 L408,452 Z", outlined("{{accent|darken:0.08}}", 5)) +
  path("M436,470 L414,476 M444,494 L420,500", stroke("{{accent|darken:0.35}}", 5)) +
  path("M340,416 Q400,446 460,416 Q472,432 464,452 Q400,482 336,452 Q328,432 340,416 Z", outlined("{{accent}}", 5)) +
  path("M366,440 L360,462 M400,446 L400,468 M434,440 L440,462", stroke("{{accent|darken:0.35}}", 5)),
  { slot: "outfit", variant: "scarf" });

// ---- desk ------------------------------------------------------------------------------------
// ---- head ------------------------------------------------------------------------------------
const EAR = "M294,216 Q268,150 276,94 Q281,78 294,86 Q336,120 354,190 Z";
const EAR_IN = "M306,202 Q290,152 290,112 Q320,142 338,192 Z";
const EAR_TIP = "M276,94 Q281,78 294,86 Q306,96 316,110 Q296,112 280,124 Q274,108 276,94 Z";
const ear = (id, d) => (m) =>
  p(id, id, m ? [432, 66, 112, 160] : [256, 66, 112, 160], 38,
    path(d(EAR), `fill="{{fur}}"`) + path(d(EAR_IN), `fill="{{cream}}"`) + path(d(EAR_TIP), `fill="{{socks}}"`) + path(d(EAR), stroke(LINE, 6)));
const earL = ear("earL", (d) => d)(false);
const earR = ear("earR", mirror)(true);

const band = p("headphones_band", "head", [236, 124, 328, 186], 39,
  path("M268,300 C256,104 544,104 532,300", stroke(LINE, 22)) + path("M268,300 C256,104 544,104 532,300", stroke("{{outfit}}", 11)),
  { slot: "headwear", variant: "headphones" });

const HEAD =
  "M400,168 C472,168 530,204 538,274 C541,300 546,320 554,338 C532,341 522,350 514,357 C490,386 450,398 400,398 " +
  "C350,398 310,386 286,357 C278,350 268,341 246,338 C254,320 259,300 262,274 C270,204 328,168 400,168 Z";
const MASK =
  "M400,300 C430,300 456,288 482,298 C512,310 530,328 548,337 C524,342 516,352 508,359 C486,384 448,394 400,394 " +
  "C352,394 314,384 292,359 C284,352 276,342 252,337 C270,328 288,310 318,298 C344,288 370,300 400,300 Z";
const head = p("head", "head", [238, 160, 324, 246], 40,
  path(HEAD, `fill="{{fur}}"`) +
  path("M300,214 C330,190 360,182 392,180", stroke("{{fur|lighten:0.25}}", 8)) +
  path(MASK, `fill="{{cream}}"`) +
  path(HEAD, stroke(LINE, 6)));

const blush = p("blush", "head", [290, 302, 220, 40], 42,
  ellipse(322, 322, 24, 13, `fill="{{fur|darken:0.05}}" opacity="0.55"`) +
  ellipse(478, 322, 24, 13, `fill="{{fur|darken:0.05}}" opacity="0.55"`) +
  path("M310,328 L316,316 M321,328 L327,316 M332,328 L338,316 M462,328 L468,316 M473,328 L479,316 M484,328 L490,316", stroke("{{fur|darken:0.35}}", 3)));

const EYE_Y = 282;
const eye = (id, cx) =>
  p(id, "head", [cx - 27, 250, 54, 64], 44,
    ellipse(cx, EYE_Y, 21, 27, `fill="{{eye}}"`) +
    ellipse(cx, EYE_Y + 11, 15, 13, `fill="{{iris}}"`) +
    ellipse(cx, EYE_Y + 2, 10, 12, `fill="{{eye}}"`) +
    circle(cx - 7, EYE_Y - 11, 7.5, `fill="${WHITE}"`) +
    circle(cx + 8, EYE_Y + 13, 3.5, `fill="${WHITE}"`));
const eyeSmile = (id, cx) =>
  p(id, "head", [cx - 28, 258, 56, 44], 44.1, path(`M${cx - 20},292 Q${cx},260 ${cx + 20},292`, stroke(LINE, 8)));
const brow = (id, cx, d) =>
  p(id, "head", [cx - 26, 218, 52, 38], 46, path(d, stroke("{{fur|darken:0.55}}", 12)));

const mouthLine = p("mouthLine", "head", [366, 324, 68, 38], 45,
  path("M400,330 L400,343 M380,340 Q390,352 400,343 Q410,352 420,340", stroke(LINE, 5)),
  { mesh: [8, 2] });
const mouthOpen = p("mouthOpen", "head", [366, 330, 68, 54], 45.1,
  path("M376,338 Q400,333 424,338 Q423,374 400,378 Q377,374 376,338 Z", `fill="{{outline|lighten:0.12}}" stroke="${LINE}" stroke-width="4" stroke-linejoin="round"`) +
  path("M386,368 Q400,357 414,368 Q410,376 400,377 Q390,376 386,368 Z", `fill="{{fur|lighten:0.4}}"`),
  { mesh: [6, 3], pivot: [400, 338] });
const nose = p("nose", "head", [380, 302, 40, 34], 46,
  path("M387,314 Q400,306 413,314 Q411,326 400,330 Q389,326 387,314 Z", `fill="{{socks}}" stroke="${LINE}" stroke-width="3" stroke-linejoin="round"`) +
  ellipse(395, 313, 4, 2.5, `fill="${WHITE}" opacity="0.8"`));

const glasses = p("glasses", "head", [302, 236, 196, 96], 47,
  circle(350, EYE_Y, 36, `fill="${WHITE}" fill-opacity="0.14" stroke="${LINE}" stroke-width="6"`) +
  circle(450, EYE_Y, 36, `fill="${WHITE}" fill-opacity="0.14" stroke="${LINE}" stroke-width="6"`) +
  path("M386,278 Q400,268 414,278", stroke(LINE, 6)) +
  path("M330,262 Q338,254 348,252", stroke(WHITE, 4)) + path("M430,262 Q438,254 448,252", stroke(WHITE, 4)),
  { slot: "headwear", variant: "glasses" });

const cup = (cx) =>
  `<rect x="${cx - 19}" y="${252}" width="38" height="84" rx="18" fill="{{outfit}}" stroke="${LINE}" stroke-width="6"/>` +
  ellipse(cx, 294, 9, 22, `fill="{{accent}}"`);
const cups = p("headphones_cups", "head", [232, 244, 336, 100], 50, cup(258) + cup(542),
  { slot: "headwear", variant: "headphones" });

const sweat = p("fxSweat", "head", [500, 204, 46, 60], 52,
  path("M522,214 Q538,238 534,248 A12.5,12.5 0 0 1 510,248 Q506,238 522,214 Z", `fill="{{outfit|lighten:0.5}}" stroke="{{outfit|darken:0.25}}" stroke-width="3.5" stroke-linejoin="round"`) +
  ellipse(517, 244, 3, 5, `fill="${WHITE}"`));
const ANGER = "M278,200 Q290,200 290,188 M302,188 Q302,200 314,200 M314,212 Q302,212 302,224 M290,224 Q290,212 278,212";
const anger = p("fxAnger", "head", [264, 174, 64, 64], 52,
  path(ANGER, stroke(WHITE, 14)) + path(ANGER, stroke("{{fur|darken:0.3}}", 7)));

// ---- arms ------------------------------------------------------------------------------------
const paw = (cx, cy, grow, fill, isLine) =>
  isLine
    ? ellipse(cx, cy, 27 + grow, 25 + grow, `fill="${fill}"`)
    : ellipse(cx, cy, 27, 25, `fill="${fill}"`) +
      path(`M${cx - 9},${cy + 10} L${cx - 9},${cy + 21} M${cx + 9},${cy + 10} L${cx + 9},${cy + 21}`, stroke("{{socks|lighten:0.25}}", 3.5)) +
      ellipse(cx - 8, cy - 10, 8, 5, `fill="{{socks|lighten:0.2}}"`);
const arm = (side, shoulder, z) =>
  armParts({ side, shoulder, z, width: 48, width2: 42, outline: LINE, highlight: "{{fur|lighten:0.3}}", fill: "{{fur}}", hand: paw, handFill: "{{socks}}", handSize: { r: 27, offset: 16 } });
const sleeves = (side, [x, y], z) => [
  p(`sleeve_arm${side}`, `arm${side}`, [x - 40, y - 40, 80, 230], z,
    capsule(x, y, y + 150, 68, 60, LINE) + capsule(x, y, y + 150, 56, 48, "{{outfit}}") +
    path(`M${x - 13},${y + 6} L${x - 11},${y + 144}`, `${stroke("{{outfit|lighten:0.3}}", 9)} opacity="0.55"`),
    { slot: "outfit", variant: "hoodie" }),
  p(`sleeve_fore${side}`, `fore${side}`, [x - 38, y + 112, 76, 178], z + 0.1,
    capsule(x, y + 150, y + 252, 60, 60, LINE) + capsule(x, y + 150, y + 252, 48, 48, "{{outfit}}") +
    `<rect x="${x - 24}" y="${y + 244}" width="48" height="14" rx="7" fill="{{outfit|darken:0.18}}" stroke="${LINE}" stroke-width="4"/>`,
    { slot: "outfit", variant: "hoodie" }),
];

const SHOULDER_L = [300, 468];
const SHOULDER_R = [500, 468];

const parts = [
  tail, hood, neck, body, hoodie, scarf, deskPart(), earL, earR, band, head, blush,
  eye("eyeL", 350), eye("eyeR", 450), eyeSmile("eyeSmileL", 350), eyeSmile("eyeSmileR", 450),
  mouthLine, mouthOpen,
  brow("browL", 350, "M333,241 Q350,230 367,236"), brow("browR", 450, "M433,236 Q450,230 467,241"),
  nose, glasses, cups, sweat, anger,
  ...arm("L", SHOULDER_L, 60), ...sleeves("L", SHOULDER_L, 62),
  ...arm("R", SHOULDER_R, 64), ...sleeves("R", SHOULDER_R, 66),
];

const yaw = (id, amount) => part("headYaw", id, "x", lin(-1, 1, -amount, amount));
const pitch = (id, up, down) => part("headPitch", id, "y", lin(-1, 1, -up, down));

const bindings = [
  // body and head
  bone("bodyBounce", "root", "y", lin(-1, 1, 22, -22)),
  bone("bodyLean", "body", "rotation", lin(-1, 1, -5, 5)),
  bone("breath", "body", "y", lin(0, 1, 0, -3.5)),
  bone("breath", "head", "y", lin(0, 1, 0, -4)),
  bone("headYaw", "head", "x", lin(-1, 1, -10, 10)),
  bone("headPitch", "head", "y", lin(-1, 1, -8, 10)),
  bone("headRoll", "head", "rotation", lin(-1, 1, -12, 12)),
  // arms, in degrees
  bone("armLRot", "armL", "rotation", lin(-200, 200, -200, 200)),
  bone("foreLRot", "foreL", "rotation", lin(-170, 170, -170, 170)),
  bone("armRRot", "armR", "rotation", lin(-200, 200, -200, 200)),
  bone("foreRRot", "foreR", "rotation", lin(-170, 170, -170, 170)),
  // tail and ears
  bone("tailWag", "tail", "rotation", lin(-1, 1, -28, 28)),
  bone("earTwitch", "earL", "rotation", lin(-1, 1, 16, -16)),
  bone("earTwitch", "earR", "rotation", lin(-1, 1, -16, 16)),
  // eyes
  part("eyeOpenL", "eyeL", "scaleY", lin(0, 1, 0.07, 1)),
  part("eyeOpenR", "eyeR", "scaleY", lin(0, 1, 0.07, 1)),
  part("eyeSmile", "eyeL", "opacity", [[0, 1], [0.55, 0]]),
  part("eyeSmile", "eyeR", "opacity", [[0, 1], [0.55, 0]]),
  part("eyeSmile", "eyeSmileL", "opacity", [[0.25, 0], [0.8, 1]]),
  part("eyeSmile", "eyeSmileR", "opacity", [[0.25, 0], [0.8, 1]]),
  part("eyeX", "eyeL", "x", lin(-1, 1, -9, 9)),
  part("eyeX", "eyeR", "x", lin(-1, 1, -9, 9)),
  part("eyeY", "eyeL", "y", lin(-1, 1, -7, 7)),
  part("eyeY", "eyeR", "y", lin(-1, 1, -7, 7)),
  yaw("eyeL", 13), yaw("eyeR", 13), pitch("eyeL", 6, 9), pitch("eyeR", 6, 9),
  yaw("eyeSmileL", 13), yaw("eyeSmileR", 13),
  // brows
  part("browL", "browL", "y", lin(-1, 1, 9, -14)),
  part("browR", "browR", "y", lin(-1, 1, 9, -14)),
  part("browL", "browL", "rotation", [[-1, -22], [0, 0], [1, 5]]),
  part("browR", "browR", "rotation", [[-1, 22], [0, 0], [1, -5]]),
  part("fxAnger", "browL", "rotation", lin(0, 1, 0, 46)),
  part("fxAnger", "browR", "rotation", lin(0, 1, 0, -46)),
  yaw("browL", 13), yaw("browR", 13), pitch("browL", 6, 9), pitch("browR", 6, 9),
  // mouth and nose
  part("mouthSmile", "mouthLine", "bendX", lin(-1, 1, 18, -12)),
  part("mouthWide", "mouthLine", "scaleX", lin(-1, 1, 0.7, 1.35)),
  part("mouthOpen", "mouthLine", "opacity", [[0, 1], [0.12, 0]]),
  part("mouthOpen", "mouthOpen", "scaleY", lin(0, 1, 0.25, 1)),
  part("mouthOpen", "mouthOpen", "opacity", [[0, 0], [0.1, 1]]),
  part("mouthWide", "mouthOpen", "scaleX", lin(-1, 1, 0.62, 1.3)),
  part("mouthSmile", "mouthOpen", "bendX", lin(-1, 1, 7, -7)),
  yaw("mouthLine", 16), yaw("mouthOpen", 16), yaw("nose", 17),
  pitch("mouthLine", 5, 10), pitch("mouthOpen", 5, 10), pitch("nose", 5, 10),
  // effects
  part("blush", "blush", "opacity", lin(0, 1, 0, 1)),
  yaw("blush", 10),
  part("fxSweat", "fxSweat", "opacity", [[0, 0], [0.3, 1]]),
  part("fxSweat", "fxSweat", "y", lin(0, 1, -12, 0)),
  part("fxAnger", "fxAnger", "opacity", [[0, 0], [0.3, 1]]),
  part("fxAnger", "fxAnger", "scaleX", lin(0, 1, 0.5, 1)),
  part("fxAnger", "fxAnger", "scaleY", lin(0, 1, 0.5, 1)),
  // ears and headwear follow the turn
  bone("headYaw", "earL", "x", lin(-1, 1, -6, 6)),
  bone("headYaw", "earR", "x", lin(-1, 1, -6, 6)),
  yaw("glasses", 13), pitch("glasses", 6, 9),
  pitch("eyeSmileL", 6, 9), pitch("eyeSmileR", 6, 9),
  part("headYaw", "outfit_hood", "x", lin(-1, 1, 6, -6)),
  part("eyeOpenL", "browL", "y", lin(0, 1, 4, 0)),
  part("eyeOpenR", "browR", "y", lin(0, 1, 4, 0)),
  part("headYaw", "headphones_band", "x", lin(-1, 1, -4, 4)),
  part("headYaw", "headphones_cups", "x", lin(-1, 1, -5, 5)),
  bone("bodyLean", "tail", "rotation", lin(-1, 1, 10, -10)),
];

export const rig = rigDocument({
  palette,
  params: params(["tailWag", "earTwitch"]),
  bones: bones({
    bodyTip: [400, 430],
    head: [400, 384],
    headTip: [400, 150],
    shoulderL: SHOULDER_L,
    shoulderR: SHOULDER_R,
    extras: [
      { id: "tail", parent: "body", pivot: [472, 600], tip: [642, 430] },
      { id: "earL", parent: "head", pivot: [314, 194], tip: [280, 84] },
      { id: "earR", parent: "head", pivot: [486, 194], tip: [520, 84] },
    ],
  }),
  parts,
  bindings,
  physics: [
    { bone: "tail", stiffness: 60, damping: 7, maxAngle: 24 },
    { bone: "earL", stiffness: 260, damping: 14, maxAngle: 14 },
    { bone: "earR", stiffness: 260, damping: 14, maxAngle: 14 },
  ],
  slots: [
    {
      id: "outfit",
      label: "Outfit",
      variants: [{ id: "none", label: "None" }, { id: "hoodie", label: "Hoodie" }, { id: "scarf", label: "Scarf" }],
      default: "hoodie",
    },
    {
      id: "headwear",
      label: "Headwear",
      variants: [{ id: "none", label: "None" }, { id: "headphones", label: "Headphones" }, { id: "glasses", label: "Glasses" }],
      default: "none",
    },
  ],
  motions: [
    ...MOTIONS,
    {
      id: "wag",
      label: "Wag tail",
      duration: 1.6,
      tracks: {
        tailWag: [[0, 0], [0.18, 1], [0.38, -1], [0.58, 1], [0.78, -1], [0.98, 1], [1.18, -1], [1.4, 0.5], [1.6, 0]],
        earTwitch: [[0, 0], [0.1, 1], [0.24, 0], [0.9, 0], [1, 1], [1.14, 0], [1.6, 0]],
      },
    },
  ],
});
