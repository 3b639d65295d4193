import { describe, expect, test } from "vitest";
import { ExpressionPlayer, IdleAnimator, MotionPlayer, type ExpressionDef, type MotionDef } from "./animators";
import { seededRandom } from "../../common/math";
import { ParamLayer, ParamMixer } from "./mixer";

const value = (layer: ParamLayer, id: string) => layer.entries.get(id)?.value;

describe("IdleAnimator", () => {
  // Frames of 1/100 s, stepped with integer counts so the clock is exact enough to read off.
  const DT = 0.01;
  const expectFirstFrameAtOrAfter = (frameTime: number, due: number) => {
    expect(frameTime).toBeGreaterThanOrEqual(due - 1e-9);
    expect(frameTime).toBeLessThan(due + DT - 1e-9);
  };

  test("breathes on a 3.6 s cycle and sways", () => {
    const idle = new IdleAnimator(new ParamLayer("idle", 0, { fade: 0.08 }));
    idle.update(0.9);
    expect(value(idle.layer, "breath")).toBeCloseTo(0.5, 12);
    idle.update(0.9);
    expect(value(idle.layer, "breath")).toBeCloseTo(1, 12);
    expect(value(idle.layer, "headRoll")).toBeCloseTo(0.08 * Math.sin(0.31 * 1.8 + 2), 12);
    expect(value(idle.layer, "bodyLean")).toBeCloseTo(0.08 * Math.sin(0.27 * 1.8 + 4), 12);
  });

  test("with seed 1: first blink at 1.5 s, the next after 2 + 4·r, first glance decided at 2 s", () => {
    const idle = new IdleAnimator(new ParamLayer("idle", 0));
    const r = seededRandom(1);
    const draws = Array.from({ length: 6 }, r); // 0.627 (no double blink), 0.0027, 0.527 (glance), …
    const trace: { t: number; open: number; eyeX: number }[] = [];
    for (let i = 1; i <= 500; i++) {
      idle.update(DT);
      trace.push({ t: i * DT, open: value(idle.layer, "eyeOpenL")!, eyeX: value(idle.layer, "eyeX")! });
    }
    const closedAt = (from: number) => trace.find((f) => f.t > from && f.open < 1)!.t;
    expect(closedAt(0)).toBeCloseTo(1.5, 6);
    // lids close over 0.06 s, stay shut to 0.1 s, open by 0.22 s
    expect(trace.find((f) => Math.abs(f.t - 1.58) < 1e-6)!.open).toBe(0);
    const blinkEnd = trace.find((f) => f.t > 1.5 && f.open === 1)!.t;
    expect(blinkEnd).toBeCloseTo(1.5 + 0.22 - DT, 6);
    expectFirstFrameAtOrAfter(closedAt(blinkEnd), blinkEnd + 2 + 4 * draws[1]);
    expect(value(idle.layer, "eyeOpenR")).toBe(trace.at(-1)!.open);

    expect(trace.find((f) => f.t < 2 - 1e-9 && f.eyeX !== 0)).toBeUndefined();
    const glanceX = (draws[3] - 0.5) * 0.9;
    expect(draws[2]).toBeLessThan(0.6);
    expect(trace.find((f) => Math.abs(f.t - 3) < 1e-6)!.eyeX).toBeCloseTo(glanceX, 6);
  });

  test("a double blink follows after 0.12 s when the first draw is below 0.15", () => {
    // Seed search is done here, not by hand: find a seed whose first draw is below 0.15.
    let seed = 1;
    while (seededRandom(seed)() >= 0.15) seed++;
    const idle = new IdleAnimator(new ParamLayer("idle", 0), seed);
    const closed: number[] = [];
    let wasOpen = true;
    for (let i = 1; i <= 250; i++) {
      idle.update(DT);
      const open = value(idle.layer, "eyeOpenL")! === 1;
      if (wasOpen && !open) closed.push(i * DT);
      wasOpen = open;
    }
    expect(closed[0]).toBeCloseTo(1.5, 6);
    expectFirstFrameAtOrAfter(closed[1], 1.5 + 0.21 + 0.12);
  });
});

describe("ExpressionPlayer", () => {
  const expressions: ExpressionDef[] = [
    { id: "happy", values: { mouthSmile: 1, eyeSmile: 0.8 } },
    { id: "sad", values: { mouthSmile: -1, browL: -0.5 } },
  ];

  test("switching keeps shared entries' weight and fades the rest", () => {
    const m = new ParamMixer();
    const layer = m.layer("expression", 40, { fade: 0.09 });
    const player = new ExpressionPlayer(layer, expressions);
    expect(player.set("happy")).toBe(true);
    m.apply({ paramDefs: [], setParam() {} }, 10);
    expect(player.set("sad")).toBe(true);
    expect(layer.entries.get("mouthSmile")).toEqual({ value: -1, target: 1, weight: 1 });
    expect(layer.entries.get("eyeSmile")!.target).toBe(0);
    expect(layer.entries.get("browL")).toEqual({ value: -0.5, target: 1, weight: 0 });
    expect(player.set("angry")).toBe(false);
    expect(player.active).toBe("sad");
    expect(player.set(null)).toBe(true);
    expect(player.active).toBeNull();
    expect([...layer.entries.values()].every((e) => e.target === 0)).toBe(true);
  });

  test.each([
    [2, 2],
    [0, Infinity],
    [undefined, Infinity],
  ])("set for %s s ends at %s s", (seconds, endsAt) => {
    const player = new ExpressionPlayer(new ParamLayer("expression", 40), expressions);
    player.update(0.5); // the timer counts from when it was set
    player.set("happy", seconds);
    const ends: number[] = [];
    for (let i = 1; i <= 40 && player.active; i++) {
      player.update(0.25);
      if (!player.active) ends.push(i * 0.25);
    }
    expect(ends[0] ?? Infinity).toBe(endsAt);
  });
});

describe("MotionPlayer", () => {
  const motions: MotionDef[] = [
    { id: "nod", duration: 0.9, tracks: { headPitch: [[0, 0], [0.45, 1], [0.9, 0]] as [number, number][] } },
    {
      id: "wave",
      duration: 1,
      loop: true,
      tracks: { armR: [[0, 0], [1, 100]] as [number, number][], headPitch: [[0, -1]] as [number, number][] },
      ik: { R: [[0, 1], [0.5, 0], [1, 1]] as [number, number][] },
    },
  ];

  test("a motion without loop stops in the update where t reaches its duration", () => {
    const player = new MotionPlayer(new ParamLayer("motion", 50), motions);
    expect(player.play("nod")).toBe(true);
    player.update(0.45);
    expect(player.layer.entries.get("headPitch")).toMatchObject({ value: 1, target: 1 });
    player.update(0.45);
    expect(player.active).toBeNull();
    expect(player.layer.entries.get("headPitch")).toMatchObject({ value: 1, target: 0 });
  });

  test("a looping motion wraps its time and drives the IK weight factors", () => {
    const player = new MotionPlayer(new ParamLayer("motion", 50), motions);
    player.play("wave");
    player.update(0.25);
    expect(player.ikWeights.get("R")).toBeCloseTo(0.5, 12);
    expect(value(player.layer, "armR")).toBeCloseTo(25, 12);
    player.update(0.7);
    expect(player.time).toBeCloseTo(0.95, 12);
    player.update(0.1);
    expect(player.time).toBeCloseTo(0.05, 12);
    expect(player.active).toBe("wave");
    expect(value(player.layer, "armR")).toBeCloseTo(5, 9);
    expect(player.ikWeights.get("R")).toBeCloseTo(0.9, 9);
  });

  test("a new motion takes over; an unknown one changes nothing; stop clears the IK factors", () => {
    const player = new MotionPlayer(new ParamLayer("motion", 50), motions);
    player.play("wave");
    player.update(0.2);
    player.layer.entries.get("headPitch")!.weight = 1;
    expect(player.play("shrug")).toBe(false);
    expect(player.active).toBe("wave");
    player.play("nod");
    expect(player.ikWeights.size).toBe(0);
    player.update(0.45);
    expect(player.layer.entries.get("headPitch")).toEqual({ value: 1, target: 1, weight: 1 });
    expect(player.layer.entries.get("armR")!.target).toBe(0);
    player.stop();
    expect(player.active).toBeNull();
  });
});
