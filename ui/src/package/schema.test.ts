import { describe, expect, test } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { unzipSync } from "fflate";
import { manifest, rig } from "./__fixtures__/documents";
import { mutateJson } from "./__fixtures__/mutate";
import { seededRandom } from "../common/math";
import { crossCheckRig } from "./rig-crosscheck";
import { ManifestSchema, RigSchema, RigZod, type RigDocument } from "./schema";

type Doc = Record<string, any>;
const messagesOf = (r: { ok: true } | { ok: false; messages: string[] }) => (r.ok ? [] : r.messages);

describe("rig.json messages", () => {
  const cases: [string, (r: Doc) => void, string[]][] = [
    ["a valid rig", () => {}, []],
    ["equal curve inputs are allowed", (r) => (r.bindings = [{ param: "armRot", target: { bone: "root", prop: "x" }, curve: [[0, 1], [0, 2], [1, 3]] }]), []],
    [
      "unsorted curve",
      (r) => (r.bindings = [{ param: "armRot", target: { bone: "root", prop: "x" }, curve: [[1, 0], [0, 1]] }]),
      ["bindings.0.curve: curve inputs must be sorted"],
    ],
    ["grid of 32 by 32 is allowed", (r) => (r.parts[0].mesh = [32, 32]), []],
    ["grid size 0", (r) => (r.parts[0].mesh = [0, 4]), ["parts.0.mesh.0: Too small: expected number to be >=1"]],
    ["grid size 33", (r) => (r.parts[0].mesh = [33, 1]), ["parts.0.mesh.0: Too big: expected number to be <=32"]],
    [
      "non-integer grid size suppresses the cross-checks",
      (r) => ((r.parts[0].mesh = [2.5, 2]), (r.parts[1].bone = "nobody")),
      ["parts.0.mesh.0: Invalid input: expected int, received number"],
    ],
    [
      "length and pattern failures do not suppress the cross-checks",
      (r) => ((r.parts[0].image = "../x.svg"), (r.parts[1].bone = "nobody")),
      ["parts.0.image: invalid path", "parts.0.image: path escapes package", 'part "upper" uses unknown bone "nobody"'],
    ],
    ["path with ..", (r) => (r.parts[0].image = "parts/../x.svg"), ["parts.0.image: path escapes package"]],
    ["path beginning with /", (r) => (r.parts[0].image = "/etc/x.svg"), ["parts.0.image: invalid path", "parts.0.image: path escapes package"]],
    ["path over 200 characters", (r) => (r.parts[0].image = "a".repeat(197) + ".svg"), ["parts.0.image: Too big: expected string to have <=200 characters"]],
    ["bend 0.5", (r) => (r.ik[0].bend = 0.5), ["ik.0.bend: Invalid input"]],
    ["bend -1", (r) => (r.ik[0].bend = -1), []],
    ["wrong literal", (r) => (r.formatVersion = 2), ["formatVersion: Invalid input: expected 1"]],
    ["wrong type and missing field", (r) => ((r.canvas = "big"), delete r.scene), ["canvas: Invalid input: expected object, received string", "scene: Invalid input: expected object, received undefined"]],
    ["null where a number belongs", (r) => (r.parts[0].z = null), ["parts.0.z: Invalid input: expected number, received null"]],
    [
      "canvas bounds",
      (r) => (r.canvas = { width: 0, height: 4097 }),
      ["canvas.width: Too small: expected number to be >0", "canvas.height: Too big: expected number to be <=4096"],
    ],
    ["bad option", (r) => (r.bindings = [{ param: "armRot", target: { bone: "root", prop: "x" }, curve: [[0, 0]], mode: "max" }]), ['bindings.0.mode: Invalid option: expected one of "add"|"mul"']],
    ["target prop that fits neither target", (r) => (r.bindings = [{ param: "armRot", target: { bone: "root", prop: "opacity" }, curve: [[0, 0]] }]), ["bindings.0.target: Invalid input"]],
    ["bad colour and bad map key", (r) => (r.palette = { skin: { label: "Skin", default: "blue" }, "1bad": { label: "x", default: "#000000" } }), ["palette.skin.default: expected #rrggbb", "palette.1bad: Invalid key in record"]],
    ["bad id", (r) => (r.bones[0].id = "9root"), ["bones.0.id: invalid id", 'bone "upperArm" must come after its parent "root"', 'part "body" uses unknown bone "root"']],
    ["empty bone list", (r) => ((r.bones = []), (r.parts = r.parts.slice(0, 1)), (r.ik = []), (r.scene.hands.left.ik = "L")), ["bones: Too small: expected array to have >=1 items", 'part "body" uses unknown bone "root"', 'scene.hands.left uses unknown ik "L"', 'scene.hands.right uses unknown ik "R"']],
    ["point of three numbers", (r) => (r.bones[0].pivot = [1, 2, 3]), ["bones.0.pivot: Too big: expected array to have <=2 items"]],
    ["too many curve points", (r) => (r.motions = [{ id: "m", label: "M", duration: 1, tracks: { armRot: Array.from({ length: 65 }, (_, i) => [i, 0]) } }]), ["motions.0.tracks.armRot: Too big: expected array to have <=64 items"]],
    ["label length counts code points", (r) => (r.palette.skin.label = "😀".repeat(80)), []],
    ["label of 81 code points", (r) => (r.palette.skin.label = "😀".repeat(81)), ["palette.skin.label: Too big: expected string to have <=80 characters"]],
    ["bone listed before its parent that exists later", (r) => r.bones.push(r.bones.shift()), ['bone "upperArm" must come after its parent "root"']],
    [
      "part references, in order",
      (r) => {
        r.slots = [{ id: "outfit", label: "Outfit", variants: [{ id: "a", label: "A" }], default: "b" }];
        r.parts[0] = { ...r.parts[0], bone: "ghost", mask: "nothing", slot: "outfit" };
        r.parts[1] = { ...r.parts[1], mask: "upper", slot: "hat", variant: "x" };
        r.parts[2] = { ...r.parts[2], slot: "outfit", variant: "c" };
      },
      [
        'part "body" uses unknown bone "ghost"',
        'part "body" uses unknown mask "nothing"',
        'part "body" needs both slot and variant, or neither',
        'part "upper" cannot mask itself',
        'part "upper" uses unknown slot "hat"',
        'part "lower" uses unknown variant "c" of slot "outfit"',
        'slot "outfit" default "b" is not one of its variants',
      ],
    ],
    [
      "duplicates, params, bindings",
      (r) => {
        r.bones.push({ id: "hand", parent: "lowerArm", pivot: [0, 0] });
        r.params.push({ id: "armRot", min: 0, max: 1, default: 0 }, { id: "bad", min: 1, max: 1, default: 2 });
        r.bindings = [{ param: "nope", target: { bone: "ghost", prop: "x" }, curve: [[0, 0]] }, { param: "breath", target: { part: "ghost", prop: "bendX" }, curve: [[0, 0]] }];
      },
      [
        'duplicate bone id "hand"',
        'duplicate param id "armRot"',
        'param "bad" needs min < max',
        'param "bad" default is out of range',
        'binding uses unknown param "nope"',
        'binding targets unknown bone "ghost"',
        'binding targets unknown part "ghost"',
      ],
    ],
    [
      "ik, physics, expressions, motions and scene references",
      (r) => {
        r.bones.push({ id: "tail", pivot: [0, 0] }, { id: "stray", parent: "root", pivot: [0, 0], tip: [1, 1] });
        r.ik.push(
          { id: "A", upper: "root", lower: "ghost", bend: 1 },
          { id: "B", upper: "root", lower: "lowerArm", bend: 1, hand: { bone: "ghost", angle: 0 } },
          { id: "C", upper: "upperArm", lower: "hand", bend: -1, hand: { bone: "stray", angle: 0 } },
        );
        r.physics = [{ bone: "ghost", stiffness: 10, damping: 1, maxAngle: 30 }, { bone: "tail", stiffness: 10, damping: 1, maxAngle: 30 }];
        r.expressions = [{ id: "happy", label: "Happy", values: { breath: 1, grin: 1 } }];
        r.motions = [{ id: "wave", label: "Wave", duration: 1, tracks: { armRot: [[0, 0]], spin: [[0, 0]] }, ik: { R: [[0, 0]], Q: [[0, 1]] } }];
        r.scene.hands.right.ik = "Z";
      },
      [
        'ik "A" uses an unknown bone',
        'ik "B": "lowerArm" must be a child of "root"',
        'ik "B" uses unknown hand bone "ghost"',
        'ik "C": "hand" must be a child of "upperArm"',
        'ik "C": hand bone must be a child of "hand"',
        'physics uses unknown bone "ghost"',
        'physics bone "tail" needs a tip',
        'expression "happy" uses unknown param "grin"',
        'motion "wave" uses unknown param "spin"',
        'motion "wave" uses unknown ik "Q"',
        'scene.hands.right uses unknown ik "Z"',
      ],
    ],
    [
      "physics and motion ranges",
      (r) => {
        r.physics = [{ bone: "upperArm", stiffness: 0, damping: 201, maxAngle: 30, gravity: 6000 }];
        r.motions = [{ id: "m", label: "M", duration: 0, tracks: {} }];
      },
      [
        "physics.0.stiffness: Too small: expected number to be >=1",
        "physics.0.damping: Too big: expected number to be <=200",
        "physics.0.gravity: Too big: expected number to be <=5000",
        "motions.0.duration: Too small: expected number to be >0",
      ],
    ],
  ];
  test.each(cases)("%s", (_, change, expected) => {
    const r = rig();
    change(r);
    expect(messagesOf(RigSchema.validate(JSON.parse(JSON.stringify(r))))).toEqual(expected);
  });

  test("a document that is not an object has a message without location", () => {
    expect(messagesOf(RigSchema.validate([]))).toEqual(["Invalid input: expected object, received array"]);
  });

  test("a part with a slot but no variant gives only that message", () => {
    const r = rig();
    r.parts[0].slot = "nowhere";
    expect(messagesOf(RigSchema.validate(r))).toEqual(['part "body" needs both slot and variant, or neither']);
  });

  test("at most 50 messages per document", () => {
    const r = rig();
    r.bindings = Array.from({ length: 80 }, () => ({ param: "x", target: { bone: "root", prop: "x" }, curve: [[0, 0]] }));
    expect(messagesOf(RigSchema.validate(r))).toHaveLength(50);
  });

  // A few bytes each, millions of faults: each document must be judged quickly, with its first 50 messages.
  const manyPoints = (n: number) => Array.from({ length: n }, () => ["", ""]);
  test.each<[string, (r: Doc) => void, string]>([
    ["a palette of 257 colours", (r) => (r.palette = Object.fromEntries(Array.from({ length: 257 }, (_, i) => [`c${i}`, {}]))), "palette: Too big: expected record to have <=256 entries"],
    ["a palette of a million bad keys", (r) => (r.palette = Object.fromEntries(Array.from({ length: 1_000_000 }, (_, i) => [`${i}`, 0]))), "palette: Too big: expected record to have <=256 entries"],
    [
      "expression values of 257 params",
      (r) => (r.expressions = [{ id: "e", label: "e", values: Object.fromEntries(Array.from({ length: 257 }, (_, i) => [`p${i}`, 0])) }]),
      "expressions.0.values: Too big: expected record to have <=256 entries",
    ],
    [
      "4000 bindings of 64 bad points",
      (r) => (r.bindings = Array.from({ length: 4000 }, () => ({ param: "armRot", target: { bone: "root", prop: "x" }, curve: manyPoints(64) }))),
      "bindings.0.curve.0.0: Invalid input: expected number, received string",
    ],
    [
      "64 motions of 256 tracks of 64 bad points",
      (r) => (r.motions = Array.from({ length: 64 }, (_, m) => ({ id: `m${m}`, label: "m", duration: 1, tracks: Object.fromEntries(Array.from({ length: 256 }, (_, i) => [`t${i}`, manyPoints(64)])) }))),
      "motions.0.tracks.t0.0.0: Invalid input: expected number, received string",
    ],
  ])("%s", (_, change, first) => {
    const r = rig();
    const building = performance.now();
    change(r);
    const start = performance.now();
    const messages = messagesOf(RigSchema.validate(r));
    // Reading every entry takes several times as long as building the document did; stopping early
    // takes less. The build is the reference, as a loaded machine slows both.
    expect(performance.now() - start).toBeLessThan(Math.max(10_000, start - building));
    expect([messages.length, messages[0]]).toEqual([messages.length > 1 ? 50 : 1, first]);
  }, 60_000);

  // Records inside a list over its limit are not read, so they may be anything.
  test.each<[string, (r: Doc) => void, string]>([
    ["65 expressions, one of them null", (r) => (r.expressions = [...Array(64).fill({ id: "e", label: "e", values: {} }), null]), "expressions: Too big: expected array to have <=64 items"],
    ["4001 bindings, one of them empty", (r) => (r.bindings = [{}, ...Array(4000).fill({ param: "armRot", target: { bone: "root", prop: "x" }, curve: [[0, 0]] })]), "bindings: Too big: expected array to have <=4000 items"],
    [
      "a slot of 65 variants, one of them a number",
      (r) => ((r.slots = [{ id: "s", label: "s", default: "v", variants: [7, ...Array(64).fill({ id: "v", label: "v" })] }]), (r.parts[0].slot = "s"), (r.parts[0].variant = "w")),
      "slots.0.variants: Too big: expected array to have <=64 items",
    ],
  ])("a list over its limit holding a malformed record: %s", (_, change, only) => {
    const r = rig();
    change(r);
    expect(messagesOf(RigSchema.validate(r))).toEqual([only]);
  });

  test("hundreds of thousands of cross-check failures still give 50 messages", () => {
    const r = rig();
    r.bones = Array(300_000).fill(r.bones[0]);
    const messages = messagesOf(RigSchema.validate(r));
    expect(messages).toHaveLength(50);
    expect(messages.slice(0, 2)).toEqual(["bones: Too big: expected array to have <=300 items", 'duplicate bone id "root"']);
  }, 30_000);
});

// Validation stops early on a hostile document; on any document it must say what a whole-document
// parse followed by every cross-check says, cut to 50 messages.
test("messages and parsed document agree with a whole-document parse", () => {
  const file = resolve(__dirname, "../../public/characters/vask.miso.vask");
  const text = new TextDecoder().decode(unzipSync(new Uint8Array(readFileSync(file)))["rig.json"]);
  const r = seededRandom(7);
  for (let i = 0; i < 300; i++) {
    const doc = i === 0 ? JSON.parse(text) : mutateJson(r, JSON.parse(text));
    const whole = RigZod.safeParse(doc);
    const structural = !whole.success && whole.error.issues.some((x) => ["invalid_type", "invalid_value", "invalid_union", "invalid_key"].includes(x.code));
    const expected = (whole.success ? [] : whole.error.issues.map((x) => (x.path.length ? `${x.path.join(".")}: ${x.message}` : x.message)))
      .concat(structural ? [] : crossCheckRig(whole.success ? whole.data : (doc as RigDocument)))
      .slice(0, 50);
    const got = RigSchema.validate(doc);
    expect(messagesOf(got), `mutant ${i}`).toEqual(expected);
    if (got.ok) expect(got.value).toEqual(whole.data);
  }
}, 60_000);

describe("manifest.json messages", () => {
  const cases: [string, Doc, string[]][] = [
    ["valid", {}, []],
    ["upper-case package id", { id: "Test.Cat" }, ["id: invalid package id"]],
    ["package id too short", { id: "ab" }, ["id: invalid package id"]],
    ["empty name, long author", { name: "", author: "x".repeat(61) }, ["name: Too small: expected string to have >=1 characters", "author: Too big: expected string to have <=60 characters"]],
    ["version", { version: "1.2" }, ["version: expected semver x.y.z"]],
    ["tags", { tags: Array(13).fill("t") }, ["tags: Too big: expected array to have <=12 items"]],
    ["tag too long", { tags: ["x".repeat(25)] }, ["tags.0: Too big: expected string to have <=24 characters"]],
    ["preview path", { preview: "../p.png" }, ["preview: invalid path", "preview: path escapes package"]],
    ["missing field", { author: undefined }, ["author: Invalid input: expected string, received undefined"]],
  ];
  test.each(cases)("%s", (_, change, expected) => {
    expect(messagesOf(ManifestSchema.validate({ ...manifest(), ...change }))).toEqual(expected);
  });
});
