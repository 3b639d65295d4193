// The voice changer on the real Web Audio engine: the tracker's graph for a preset, with the voice
// worklet, rendered offline from a 440 Hz sine.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { magnitude } from "../src/voice-worklet/__fixtures__/spectrum";
import { ROBOT_DRY, ROBOT_HZ } from "../src/tracker/voice-presets";
import { startHarness, type Harness } from "./harness";

const RATE = 48000;
let h: Harness;
let page: Page;
beforeAll(async () => {
  h = await startHarness();
  page = await h.open("/browser/pages/voice.html");
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
});
afterAll(async () => {
  await h?.close();
});

test("the robot voice rings: half the sine moves to 440 ± the carrier on each side, a quarter stays", async () => {
  const rendered = await page.evaluate((rate) => window.renderVoice("robot", rate), RATE);
  const settled = rendered.slice(RATE / 10);
  // What the microphone's sine alone would read, over as many samples.
  const voice = magnitude(Float32Array.from(settled, (_, i) => Math.sin((2 * Math.PI * 440 * i) / RATE)), 440, RATE);
  const [below, dry, above] = [440 - ROBOT_HZ, 440, 440 + ROBOT_HZ].map((f) => magnitude(settled, f, RATE) / voice);
  // Ring modulation by a full sine gives each sideband half the voice; a quarter stays dry.
  expect(below).toBeCloseTo(0.5, 1);
  expect(above).toBeCloseTo(0.5, 1);
  expect(dry).toBeCloseTo(ROBOT_DRY, 1);
});
