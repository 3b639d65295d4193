import { describe, expect, test } from "vitest";
import { rig as rigDoc } from "../../package/__fixtures__/documents";
import { physicsSteps, Rig } from "./rig";
import { RigSchema, type RigDocument } from "../../package/schema";

type Doc = Record<string, any>;

function build(change: (r: Doc) => void = () => {}): Rig {
  const r = rigDoc();
  change(r);
  const v = RigSchema.validate(r);
  if (!v.ok) throw new Error(v.messages.join("\n"));
  return new Rig(v.value as RigDocument);
}

const DEG = Math.PI / 180;
const part = (rig: Rig, id: string) => rig.parts.find((p) => p.id === id)!;
const points = (v: Float32Array) => Array.from({ length: v.length / 2 }, (_, i) => [v[2 * i], v[2 * i + 1]]);
const angleOf = (rig: Rig, bone: number) => Math.atan2(rig.boneWorld(bone)[1], rig.boneWorld(bone)[0]);
/** World position of a bone's point at `offset` from its pivot. */
const worldPoint = (rig: Rig, bone: number, [x, y]: [number, number]) => {
  const [a, b, c, d, tx, ty] = rig.boneWorld(bone);
  return [a * x + c * y + tx, b * x + d * y + ty];
};
const expectPoint = (got: number[], want: number[], digits = 6) => {
  expect(got[0]).toBeCloseTo(want[0], digits);
  expect(got[1]).toBeCloseTo(want[1], digits);
};
const UPPER = 1, LOWER = 2, HAND = 3;
const lowerTip = (rig: Rig) => worldPoint(rig, LOWER, [40, 0]);

describe("rest pose and grids", () => {
  test("without bindings every grid point lies on the part's rect", () => {
    const rig = build((r) => {
      r.parts[0].mesh = [4, 2];
      r.parts[0].pivot = [60, 110];
    });
    const body = part(rig, "body");
    const want = [];
    for (let row = 0; row <= 2; row++) for (let col = 0; col <= 4; col++) want.push([50 + col * 25, 100 + row * 40]);
    expect(points(body.vertices)).toEqual(want);
    expect(points(part(rig, "lower").vertices)).toEqual([[150, 95], [190, 95], [150, 105], [190, 105]]);
    expect(body.visible).toBe(true);
    expect(body.opacity).toBe(1);
  });

  test("uvs and triangle indices of a 2 by 1 grid", () => {
    const rig = build((r) => (r.parts[0].mesh = [2, 1]));
    const body = part(rig, "body");
    expect(Array.from(body.uvs)).toEqual([0, 0, 0.5, 0, 1, 0, 0, 1, 0.5, 1, 1, 1]);
    expect(Array.from(body.indices)).toEqual([0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4]);
  });
});

describe("parameters and bindings", () => {
  test("setParam clamps, and ignores NaN and undeclared ids", () => {
    const rig = build();
    rig.setParam("breath", 5);
    expect(rig.getParam("breath")).toBe(1);
    rig.setParam("breath", Number.NaN);
    expect(rig.getParam("breath")).toBe(1);
    rig.setParam("ghost", 1);
    expect(rig.hasParam("ghost")).toBe(false);
    expect(rig.hasParam("breath")).toBe(true);
  });

  test("multiplying bindings accumulate on one slot", () => {
    const scaleY = { param: "breath", target: { part: "body", prop: "scaleY" }, curve: [[0, 1], [1, 1.018]] };
    for (const [copies, factor] of [[1, 1.009], [2, 1.009 ** 2]]) {
      const rig = build((r) => (r.bindings = Array(copies).fill(scaleY)));
      rig.setParam("breath", 0.5);
      rig.update(1 / 60);
      // body rect [50,100,100,80], pivot at its centre (100,140)
      const [, top] = points(part(rig, "body").vertices)[0];
      expect(top).toBeCloseTo(140 - 40 * factor, 4);
    }
  });

  test("a part turns about its own pivot; bone rotation carries its children", () => {
    const rig = build((r) => {
      r.bindings = [
        { param: "armRot", target: { part: "upper", prop: "rotation" }, curve: [[-180, -180], [180, 180]] },
        { param: "breath", target: { bone: "upperArm", prop: "rotation" }, curve: [[0, 0], [1, 90]] },
      ];
    });
    rig.setParam("armRot", 90);
    rig.update(0);
    // upper rect [100,95,50,10] around (125,100): the top-left corner (-25,-5) turns to (5,-25)
    expectPoint(points(part(rig, "upper").vertices)[0], [130, 75]);
    rig.setParam("armRot", 0);
    rig.setParam("breath", 1);
    rig.update(0);
    expectPoint(lowerTip(rig), [100, 190]);
    expectPoint(points(part(rig, "lower").vertices)[0], [105, 150]);
  });

  test("opacity multiplies the base opacity; explicit add mode", () => {
    const rig = build((r) => {
      r.parts[0].opacity = 0.5;
      r.bindings = [
        { param: "breath", target: { part: "body", prop: "opacity" }, curve: [[0, 0.5], [1, 0.5]] },
        { param: "breath", target: { part: "upper", prop: "scaleX" }, curve: [[0, 1], [1, 1]], mode: "add" },
      ];
    });
    expect(part(rig, "body").opacity).toBe(0.25);
    // scaleX 1 + 1 = 2 about the centre (125,100): left edge moves from 100 to 75
    expect(part(rig, "upper").vertices[0]).toBeCloseTo(75, 6);
  });

  test("bends and skew on an 8 by 2 grid", () => {
    const rig = build((r) => {
      r.parts[0] = { ...r.parts[0], rect: [0, 0, 80, 20], mesh: [8, 2] };
      r.params.push({ id: "b", min: 0, max: 1, default: 0 });
      r.bindings = [{ param: "b", target: { part: "body", prop: "bendX" }, curve: [[0, 0], [1, 10]] }];
    });
    const rest = points(part(rig, "body").vertices);
    rig.setParam("b", 1);
    rig.update(0);
    const bent = points(part(rig, "body").vertices);
    const dy = bent.map((p, i) => p[1] - rest[i][1]);
    const row = [10, 5.625, 2.5, 0.625, 0, 0.625, 2.5, 5.625, 10];
    expect(dy.map((v) => +v.toFixed(4))).toEqual([...row, ...row, ...row]);
    expect(bent.map((p, i) => p[0] - rest[i][0]).every((v) => v === 0)).toBe(true);
  });

  test.each([
    ["bendY", [6, 0, 6]],
    ["skewX", [6, 3, 0]],
  ])("%s shifts the rows sideways", (prop, perRow) => {
    const rig = build((r) => {
      r.parts[0] = { ...r.parts[0], rect: [0, 0, 80, 20], mesh: [1, 2] };
      r.bindings = [{ param: "breath", target: { part: "body", prop }, curve: [[0, 0], [1, 6]] }];
    });
    const rest = points(part(rig, "body").vertices);
    rig.setParam("breath", 1);
    rig.update(0);
    const dx = points(part(rig, "body").vertices).map((p, i) => +(p[0] - rest[i][0]).toFixed(5));
    expect(dx).toEqual(perRow.flatMap((v) => [v, v]));
  });
});

describe("two-bone IK", () => {
  // shoulder at (100,100), l1 = 50, l2 = 40; a target 60 right: cos A = (50² + 60² - 40²) / (2·50·60) = 0.75
  const A = Math.acos(0.75);
  const elbowDown = [100 + 50 * 0.75, 100 + 50 * Math.sin(A)];

  test.each([
    [1, elbowDown],
    [-1, [elbowDown[0], 200 - elbowDown[1]]],
  ])("bend %i folds the elbow to its side and the tip reaches the target", (bend, elbow) => {
    const rig = build((r) => (r.ik[0].bend = bend));
    rig.setIK("R", 160, 100, 1);
    rig.update(0);
    expectPoint(worldPoint(rig, LOWER, [0, 0]), elbow as number[]);
    expectPoint(lowerTip(rig), [160, 100]);
    expect(angleOf(rig, HAND)).toBeCloseTo(0, 9);
  });

  test("an unreachable target leaves the arm straight toward it, 0.001 short", () => {
    const rig = build();
    rig.setIK("R", 1000, 100, 1);
    rig.update(0);
    expectPoint(lowerTip(rig), [189.999, 100]);
    rig.setIK("R", 100, 100, 1); // too close: folded as far as it goes
    rig.update(0);
    expectPoint(lowerTip(rig), [110.001, 100]);
  });

  test("weight 0 leaves the arm to its bindings; 0.5 turns each bone halfway", () => {
    const rig = build((r) => (r.bindings = [{ param: "armRot", target: { bone: "upperArm", prop: "rotation" }, curve: [[-180, -180], [180, 180]] }]));
    rig.setParam("armRot", 90);
    rig.setIK("R", 160, 100, 0);
    rig.update(0);
    expectPoint(lowerTip(rig), [100, 190]);

    rig.setParam("armRot", 0);
    rig.setIK("R", 160, 100, 0.5);
    rig.update(0);
    const upper = A / 2;
    expect(angleOf(rig, UPPER)).toBeCloseTo(upper, 9);
    const lowerDir = Math.atan2(100 - elbowDown[1], 160 - elbowDown[0]);
    expect(angleOf(rig, LOWER)).toBeCloseTo(upper + (lowerDir - upper) / 2, 9);
    // halfway between following the forearm and staying level
    expect(angleOf(rig, HAND)).toBeCloseTo(angleOf(rig, LOWER) / 2, 9);
  });

  test("the hand keeps the chain's hand angle on screen", () => {
    const rig = build((r) => (r.ik[0].hand.angle = 30));
    rig.setIK("R", 120, 160, 1);
    rig.update(0);
    expect(angleOf(rig, HAND)).toBeCloseTo(30 * DEG, 9);
  });

  test.each([
    ["a forearm of zero length", (r: Doc) => (r.bones[2].tip = r.bones[2].pivot)],
    ["upper and lower pivots together", (r: Doc) => ((r.bones[2].pivot = [100, 100]), (r.bones[3].pivot = [140, 100]))],
  ])("%s stays finite and points at the target", (_, change) => {
    const rig = build(change);
    rig.setIK("R", 160, 130, 1);
    rig.update(1 / 60);
    for (const p of rig.parts) expect(p.vertices.every(Number.isFinite)).toBe(true);
    expect(angleOf(rig, LOWER)).toBeCloseTo(Math.atan2(30, 60), 9);
  });

  test("setIK ignores unknown chains and non-finite targets, and clamps the weight", () => {
    const rig = build();
    rig.setIK("R", 160, 100, 7);
    rig.setIK("R", Number.NaN, 0, 1);
    rig.setIK("Q", 0, 0, 1);
    rig.update(0);
    expectPoint(lowerTip(rig), [160, 100]);
  });
});

describe("spring physics", () => {
  // A tail from (0,0) to (100,0) with gravity 1000, stiffness 1 and no damping: from rest, n steps of h
  // drop the simulated tip by g·h²·n(n+1)/2 (the spring's pull is below the tolerance).
  const tailRig = (maxAngle = 180, gravity = 1000) =>
    build((r) => {
      r.bones.push({ id: "tail", pivot: [0, 0], tip: [100, 0] });
      r.parts.push({ id: "tail", bone: "tail", image: "parts/body.svg", rect: [0, -5, 100, 10], z: 0 });
      r.physics = [{ bone: "tail", stiffness: 1, damping: 0, maxAngle, gravity }];
    });
  const TAIL = 4;
  const drop = (rig: Rig) => 100 * Math.tan(angleOf(rig, TAIL));

  test.each([
    [0, 0],
    [-1, 0],
    [1 / 144, 1],
    [1 / 60, 2],
    [1 / 30, 4],
    [0.1, 8],
    [0.25, 8],
  ])("a frame of %d s integrates %i steps", (dt, steps) => {
    expect(physicsSteps(dt)).toBe(steps);
    const rig = tailRig();
    rig.update(dt);
    const h = steps ? Math.min(dt, 0.1) / steps : 0;
    const want = (1000 * h * h * steps * (steps + 1)) / 2;
    expect(Math.abs(drop(rig) - want)).toBeLessThanOrEqual(want * 0.002);
  });

  test("a swing beyond maxAngle stops there and loses half its velocity", () => {
    const rig = tailRig(10, 5000);
    rig.update(0.1); // unclamped the tip would fall 28 units, about 15.6 degrees
    expect(angleOf(rig, TAIL)).toBeCloseTo(10 * DEG, 9);
    const state = rig as unknown as { physVX: Float64Array; physVY: Float64Array };
    expect(state.physVY[0]).toBeCloseTo(250, 0); // 8 steps of 5000·0.0125 = 500, halved
    expect(state.physVX[0]).toBeCloseTo(0, 6);
  });
});

test("a heavily damped spring over many long frames stays finite", () => {
  const rig = build((r) => {
    r.bones.push({ id: "tail", pivot: [0, 0], tip: [100, 0] });
    r.parts.push({ id: "tail", bone: "tail", image: "parts/body.svg", rect: [0, -5, 100, 10], z: 0 });
    r.physics = [{ bone: "tail", stiffness: 2000, damping: 200, maxAngle: 30, gravity: 5000 }];
  });
  for (let i = 0; i < 2000; i++) rig.update(0.25);
  expect(rig.parts.every((p) => p.vertices.every(Number.isFinite))).toBe(true);
  expect(Math.abs(Math.atan2(rig.boneWorld(4)[1], rig.boneWorld(4)[0]))).toBeLessThanOrEqual(30 * DEG + 1e-9);
});

describe("slots", () => {
  const slotted = () =>
    build((r) => {
      r.slots = [{ id: "outfit", label: "Outfit", default: "a", variants: [{ id: "a", label: "A" }, { id: "b", label: "B" }, { id: "none", label: "None" }] }];
      r.parts[1] = { ...r.parts[1], slot: "outfit", variant: "a" };
      r.parts[2] = { ...r.parts[2], slot: "outfit", variant: "b" };
    });

  test("only the chosen variant's parts are visible", () => {
    const rig = slotted();
    expect(rig.getSlot("outfit")).toBe("a");
    expect(rig.parts.map((p) => p.visible)).toEqual([true, true, false]);
    expect(rig.setSlot("outfit", "none")).toBe(true);
    rig.update(0);
    expect(rig.parts.map((p) => p.visible)).toEqual([true, false, false]);
    expect(rig.setSlot("outfit", "zzz")).toBe(false);
    expect(rig.setSlot("hat", "a")).toBe(false);
    expect(rig.getSlot("outfit")).toBe("none");
    expect(rig.getSlot("hat")).toBeUndefined();
  });

  test("a hidden part keeps its last vertices", () => {
    const rig = slotted();
    const before = Array.from(part(rig, "upper").vertices);
    rig.setSlot("outfit", "b");
    rig.setIK("R", 100, 200, 1);
    rig.update(0);
    expect(Array.from(part(rig, "upper").vertices)).toEqual(before);
    expect(part(rig, "upper").mask).toBeUndefined();
  });
});
