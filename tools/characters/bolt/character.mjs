// Bolt, the cheerful robot whose face is a little screen. Pictures in canvas coordinates (800 × 800).
import { params, bones, MOTIONS, deskPalette, bone, part, lin, rigDocument } from "../lib/common.mjs";
import { circle, ellipse, path, stroke, armParts } from "../lib/svg.mjs";
import { partRecord as p, desk } from "../lib/art.mjs";

export const manifest = {
  formatVersion: 1,
  id: "vask.bolt",
  name: "Bolt",
  author: "Vellora",
  version: "2.0.0",
  description: "A cheerful robot whose face is a little screen.",
  license: "Comes with Vellora for its users.",
  tags: ["robot", "cute"],
};

const palette = {
  metal: { label: "Body", default: "#c9d3e0" },
  trim: { label: "Trim", default: "#7d8aa3" },
  screen: { label: "Screen", default: "#1b2233" },
  led: { label: "Face lights", default: "#5ef2d6" },
  accent: { label: "Accent", default: "#ff7a59" },
  outline: { label: "Outline", default: "#262b3a" },
  ...deskPalette("#9aa7bd", "#2a3042", "#eef2f8", "#5ef2d6"),
};

const LINE = "{{outline}}";
const LED = "{{led}}";
const outlined = (fill, width = 6) => `fill="${fill}" stroke="${LINE}" stroke-width="${width}" stroke-linejoin="round"`;
const rect = (x, y, w, h, r, attrs) => `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${r}" ${attrs}/>`;
/** A face light: a soft halo under a crisp line. */
const glowLine = (d, width) => path(d, `${stroke(LED, width + 10)} opacity="0.22"`) + path(d, stroke(LED, width));

// ---- body ------------------------------------------------------------------------------------
const cape = p("cape", "body", [196, 392, 408, 266], 8,
  path("M300,448 L336,402 L372,440 L428,440 L464,402 L500,448 C540,520 570,584 592,652 L208,652 C230,584 260,520 300,448 Z", outlined("{{accent}}")) +
  path("M336,410 L356,440 M464,410 L444,440", stroke("{{accent|darken:0.3}}", 5)) +
  path("M262,560 C252,600 242,630 236,652 M538,560 C548,600 558,630 564,652", stroke("{{accent|darken:0.25}}", 6)),
  { slot: "outfit", variant: "cape" });

const TORSO = "M336,444 L464,444 Q500,444 506,478 L522,652 L278,652 L294,478 Q300,444 336,444 Z";
const body = p("body", "body", [266, 392, 268, 268], 10,
  rect(374, 398, 52, 56, 10, outlined("{{trim}}")) +
  path("M380,414 L420,414 M380,430 L420,430", stroke("{{trim|darken:0.3}}", 4)) +
  path(TORSO, `fill="{{metal}}"`) +
  path("M300,488 Q306,460 336,458 L360,458", stroke("{{metal|lighten:0.55}}", 7)) +
  path("M506,500 L520,652", stroke("{{metal|darken:0.15}}", 12)) +
  rect(348, 484, 104, 84, 16, outlined("{{trim}}", 5)) +
  circle(372, 508, 9, `fill="{{accent}}"`) + circle(400, 508, 9, `fill="${LED}"`) + circle(428, 508, 9, `fill="{{metal|lighten:0.4}}"`) +
  rect(364, 532, 72, 18, 9, `fill="{{screen}}"`) + path("M372,541 L392,541 M400,541 L412,541", stroke(LED, 4)) +
  path(TORSO, stroke(LINE, 6)));

const bowtie = p("bowtie", "body", [330, 418, 140, 72], 12,
  path("M400,454 L342,426 Q332,454 342,482 Z", outlined("{{accent}}", 5)) +
  path("M400,454 L458,426 Q468,454 458,482 Z", outlined("{{accent}}", 5)) +
  path("M352,440 L372,448 M352,468 L372,460 M448,440 L428,448 M448,468 L428,460", stroke("{{accent|darken:0.25}}", 4)) +
  rect(384, 438, 32, 32, 10, outlined("{{accent|darken:0.2}}", 5)),
  { slot: "outfit", variant: "bowtie" });

// ---- head ------------------------------------------------------------------------------------
const antenna = p("antenna", "antenna", [370, 88, 60, 120], 38,
  path("M400,200 L400,124", stroke(LINE, 16)) + path("M400,200 L400,124", stroke("{{trim}}", 7)) +
  circle(400, 114, 15, `fill="{{accent}}" stroke="${LINE}" stroke-width="6"`) +
  circle(395, 109, 4.5, `fill="{{accent|lighten:0.6}}"`) +
  rect(380, 184, 40, 18, 6, outlined("{{trim}}", 5)));

const head = p("head", "head", [236, 184, 328, 236], 40,
  rect(244, 272, 30, 60, 12, outlined("{{trim}}")) + rect(526, 272, 30, 60, 12, outlined("{{trim}}")) +
  rect(266, 192, 268, 222, 54, outlined("{{metal}}")) +
  path("M296,206 Q330,198 380,198", stroke("{{metal|lighten:0.6}}", 8)) +
  rect(290, 214, 220, 176, 38, `fill="{{screen}}" stroke="{{trim|darken:0.2}}" stroke-width="5"`) +
  path("M314,234 Q330,226 356,226", stroke("{{screen|lighten:0.25}}", 6)) +
  path("M268,350 Q272,400 320,410", stroke("{{metal|darken:0.18}}", 6)));

const blush = p("blush", "head", [296, 322, 208, 36], 42,
  ellipse(326, 340, 20, 10, `fill="{{accent}}" opacity="0.65"`) + ellipse(474, 340, 20, 10, `fill="{{accent}}" opacity="0.65"`) +
  path("M316,346 L322,334 M328,346 L334,334 M466,346 L472,334 M478,346 L484,334", stroke("{{accent|lighten:0.4}}", 3)));

const EYE_Y = 292;
const eye = (id, cx) =>
  p(id, "head", [cx - 32, 254, 64, 76], 44,
    ellipse(cx, EYE_Y, 26, 33, `fill="${LED}" opacity="0.22"`) +
    `<rect x="${cx - 15}" y="${EYE_Y - 24}" width="30" height="48" rx="15" fill="${LED}"/>` +
    `<rect x="${cx - 8}" y="${EYE_Y - 17}" width="9" height="14" rx="4.5" fill="{{led|lighten:0.7}}"/>`);
const eyeSmile = (id, cx) => p(id, "head", [cx - 32, 262, 64, 52], 44.1, glowLine(`M${cx - 19},300 L${cx},280 L${cx + 19},300`, 9));
const brow = (id, cx) => p(id, "head", [cx - 32, 232, 64, 34], 46, glowLine(`M${cx - 17},249 L${cx + 17},249`, 8));

const mouthLine = p("mouthLine", "head", [360, 328, 80, 40], 45, glowLine("M374,344 Q400,354 426,344", 7), { mesh: [8, 2] });
const mouthOpen = p("mouthOpen", "head", [360, 330, 80, 56], 45.1,
  path("M374,340 Q400,336 426,340 Q424,376 400,378 Q376,376 374,340 Z", `fill="${LED}" fill-opacity="0.3" stroke="${LED}" stroke-width="6" stroke-linejoin="round"`),
  { mesh: [6, 3], pivot: [400, 340] });

const sweat = p("fxSweat", "head", [530, 206, 48, 62], 52,
  path("M554,216 Q570,240 566,250 A12.5,12.5 0 0 1 542,250 Q538,240 554,216 Z", `fill="{{led|lighten:0.45}}" stroke="${LINE}" stroke-width="3.5" stroke-linejoin="round"`) +
  ellipse(549, 246, 3, 5, `fill="{{led|lighten:0.9}}"`));
const ANGER = "M264,196 Q276,196 276,184 M288,184 Q288,196 300,196 M300,208 Q288,208 288,220 M276,220 Q276,208 264,208";
const anger = p("fxAnger", "head", [250, 170, 64, 64], 52, path(ANGER, stroke("{{metal|lighten:0.8}}", 14)) + path(ANGER, stroke("{{accent}}", 7)));

// ---- arms ------------------------------------------------------------------------------------
const gripper = (cx, cy, grow, fill, isLine) =>
  isLine
    ? circle(cx, cy, 24 + grow, `fill="${fill}"`)
    : circle(cx, cy, 24, `fill="${fill}"`) +
      path(`M${cx - 10},${cy + 8} L${cx - 10},${cy + 20} M${cx},${cy + 10} L${cx},${cy + 22} M${cx + 10},${cy + 8} L${cx + 10},${cy + 20}`, stroke("{{trim|darken:0.35}}", 4)) +
      ellipse(cx - 8, cy - 9, 7, 4.5, `fill="{{trim|lighten:0.45}}"`);
const arm = (side, shoulder, z) =>
  armParts({ side, shoulder, z, width: 40, width2: 36, outline: LINE, highlight: "{{metal|lighten:0.6}}", fill: "{{metal}}", hand: gripper, handFill: "{{trim}}", handSize: { r: 24, offset: 14 } });

const SHOULDER_L = [306, 484];
const SHOULDER_R = [494, 484];

const parts = [
  cape, body, bowtie, desk(), antenna, head, blush,
  eye("eyeL", 350), eye("eyeR", 450), eyeSmile("eyeSmileL", 350), eyeSmile("eyeSmileR", 450),
  mouthLine, mouthOpen, brow("browL", 350), brow("browR", 450), sweat, anger,
  ...arm("L", SHOULDER_L, 60), ...arm("R", SHOULDER_R, 64),
];

// Face lights move across the screen when the head turns; the screen itself barely moves.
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
  bone("antenna", "antenna", "rotation", lin(-1, 1, -30, 30)),
  // eyes
  part("eyeOpenL", "eyeL", "scaleY", lin(0, 1, 0.1, 1)),
  part("eyeOpenR", "eyeR", "scaleY", lin(0, 1, 0.1, 1)),
  part("eyeSmile", "eyeL", "opacity", [[0, 1], [0.55, 0]]),
  part("eyeSmile", "eyeR", "opacity", [[0, 1], [0.55, 0]]),
  part("eyeSmile", "eyeSmileL", "opacity", [[0.25, 0], [0.8, 1]]),
  part("eyeSmile", "eyeSmileR", "opacity", [[0.25, 0], [0.8, 1]]),
  part("eyeX", "eyeL", "x", lin(-1, 1, -10, 10)),
  part("eyeX", "eyeR", "x", lin(-1, 1, -10, 10)),
  part("eyeY", "eyeL", "y", lin(-1, 1, -8, 8)),
  part("eyeY", "eyeR", "y", lin(-1, 1, -8, 8)),
  yaw("eyeL", 12), yaw("eyeR", 12), pitch("eyeL", 6, 8), pitch("eyeR", 6, 8),
  yaw("eyeSmileL", 12), yaw("eyeSmileR", 12),
  // brows
  part("browL", "browL", "y", lin(-1, 1, 10, -12)),
  part("browR", "browR", "y", lin(-1, 1, 10, -12)),
  part("browL", "browL", "rotation", [[-1, -20], [0, 0], [1, 6]]),
  part("browR", "browR", "rotation", [[-1, 20], [0, 0], [1, -6]]),
  part("fxAnger", "browL", "rotation", lin(0, 1, 0, 44)),
  part("fxAnger", "browR", "rotation", lin(0, 1, 0, -44)),
  yaw("browL", 12), yaw("browR", 12),
  // mouth
  part("mouthSmile", "mouthLine", "bendX", lin(-1, 1, 16, -13)),
  part("mouthWide", "mouthLine", "scaleX", lin(-1, 1, 0.65, 1.4)),
  part("mouthOpen", "mouthLine", "opacity", [[0, 1], [0.12, 0]]),
  part("mouthOpen", "mouthOpen", "scaleY", lin(0, 1, 0.25, 1)),
  part("mouthOpen", "mouthOpen", "opacity", [[0, 0], [0.1, 1]]),
  part("mouthWide", "mouthOpen", "scaleX", lin(-1, 1, 0.6, 1.3)),
  part("mouthSmile", "mouthOpen", "bendX", lin(-1, 1, 7, -7)),
  yaw("mouthLine", 12), yaw("mouthOpen", 12),
  // effects
  part("blush", "blush", "opacity", lin(0, 1, 0, 1)),
  yaw("blush", 8),
  part("fxSweat", "fxSweat", "opacity", [[0, 0], [0.3, 1]]),
  part("fxSweat", "fxSweat", "y", lin(0, 1, -12, 0)),
  part("fxAnger", "fxAnger", "opacity", [[0, 0], [0.3, 1]]),
  part("fxAnger", "fxAnger", "scaleX", lin(0, 1, 0.5, 1)),
  part("fxAnger", "fxAnger", "scaleY", lin(0, 1, 0.5, 1)),
  pitch("mouthLine", 5, 8), pitch("mouthOpen", 5, 8),
  part("eyeOpenL", "browL", "y", lin(0, 1, 4, 0)),
  part("eyeOpenR", "browR", "y", lin(0, 1, 4, 0)),
];

export const rig = rigDocument({
  palette,
  params: params(["antenna"]),
  bones: bones({
    bodyTip: [400, 440],
    head: [400, 420],
    headTip: [400, 180],
    shoulderL: SHOULDER_L,
    shoulderR: SHOULDER_R,
    extras: [{ id: "antenna", parent: "head", pivot: [400, 186], tip: [400, 110] }],
  }),
  parts,
  bindings,
  physics: [{ bone: "antenna", stiffness: 90, damping: 5, maxAngle: 32 }],
  slots: [
    {
      id: "outfit",
      label: "Accessory",
      variants: [{ id: "none", label: "None" }, { id: "bowtie", label: "Bow tie" }, { id: "cape", label: "Cape" }],
      default: "none",
    },
  ],
  motions: [
    ...MOTIONS,
    {
      id: "beep",
      label: "Beep",
      duration: 1.2,
      tracks: {
        antenna: [[0, 0], [0.1, 1], [0.25, -1], [0.4, 0.8], [0.55, -0.7], [0.75, 0.4], [0.95, -0.2], [1.2, 0]],
        eyeSmile: [[0, 0], [0.12, 1], [1, 1], [1.2, 0]],
        mouthOpen: [[0, 0], [0.08, 0.6], [0.22, 0.6], [0.3, 0], [0.42, 0], [0.5, 0.6], [0.64, 0.6], [0.72, 0], [1.2, 0]],
      },
    },
  ],
});
