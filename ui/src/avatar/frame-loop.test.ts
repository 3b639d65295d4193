import { describe, expect, test } from "vitest";
import { FrameLoop, type FrameClock } from "./frame-loop";

/** Runs a loop over animation frames at the given times (ms); returns the elapsed times it passed on. */
function runFrames(maxFps: number, times: number[]): number[] {
  const ran: number[] = [];
  let pending: ((time: number) => void) | null = null;
  const clock: FrameClock = { now: () => 0, request: (callback) => void (pending = callback) };
  const loop = new FrameLoop((elapsed) => ran.push(Math.round(elapsed * 10) / 10), clock);
  loop.maxFps = maxFps;
  loop.start();
  for (const time of times) {
    const next = pending as ((time: number) => void) | null;
    pending = null;
    next?.(time);
  }
  return ran;
}

/** Animation frames of a display at `hz`, for `seconds`, each up to 0.3 ms late or early. */
function display(hz: number, seconds: number): number[] {
  return Array.from({ length: Math.round(hz * seconds) }, (_, i) => ((i + 1) * 1000) / hz + 0.3 * Math.sin(i * 7));
}

describe("FrameLoop", () => {
  test.each([
    // cap, display, frames run in a second
    [0, 60, 60],
    [60, 60, 60],
    [30, 60, 30],
    [60, 144, 60],
    [30, 144, 30],
  ])("a cap of %i on a %i Hz display runs %i frames a second, each given the time since the last one it ran", (cap, hz, frames) => {
    const ran = runFrames(cap, display(hz, 1));
    expect(Math.abs(ran.length - frames)).toBeLessThanOrEqual(1);
    // Whatever frames are skipped, the times passed on add up to the time that went by, so the
    // character moves at its own pace under any cap.
    const total = ran.reduce((a, b) => a + b, 0);
    expect(Math.abs(total - 1000)).toBeLessThan(1000 / hz + 1);
  });

  test("a cap set while running applies from the next frame", () => {
    const ran: number[] = [];
    let pending: ((time: number) => void) | null = null;
    const loop = new FrameLoop((elapsed) => ran.push(elapsed), { now: () => 0, request: (callback) => void (pending = callback) });
    loop.start();
    const frame = (time: number) => (pending as (time: number) => void)(time);
    frame(16.7);
    loop.maxFps = 30;
    frame(33.3);
    frame(50);
    frame(66.7);
    expect(ran.map(Math.round)).toEqual([17, 33]);
  });
});
