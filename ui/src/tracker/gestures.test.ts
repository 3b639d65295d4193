import { describe, expect, it } from "vitest";
import { GestureTracker } from "./gestures";

/** Feeds [time ms, gesture] pairs; returns what was raised, as [time, name]. */
function run(steps: [number, string][]): [number, string][] {
  const tracker = new GestureTracker();
  const raised: [number, string][] = [];
  for (const [t, name] of steps) {
    const out = tracker.update(name, t);
    if (out) raised.push([t, out]);
  }
  return raised;
}

const hold = (name: string, from: number, to: number, every = 66): [number, string][] => {
  const steps: [number, string][] = [];
  for (let t = from; t <= to; t += every) steps.push([t, name]);
  return steps;
};

describe("GestureTracker", () => {
  it.each([
    ["a thumbs-up held 300 ms raises nothing", hold("Thumb_Up", 0, 300), []],
    ["held past 350 ms it is raised once, however long it stays", hold("Thumb_Up", 0, 3000), [[396, "thumb_up"]]],
    ["lowered (None) and raised again, it is raised again",
      [...hold("Thumb_Up", 0, 400), [450, "None"], ...hold("Thumb_Up", 500, 900)], [[396, "thumb_up"], [896, "thumb_up"]]],
    ["another gesture is raised after its own 350 ms, without None in between",
      [...hold("Thumb_Up", 0, 400), ...hold("Victory", 462, 900)], [[396, "thumb_up"], [858, "victory"]]],
    ["going back to the first gesture without None raises it again",
      [...hold("Open_Palm", 0, 400), ...hold("Victory", 462, 900), ...hold("Open_Palm", 924, 1400)],
      [[396, "open_palm"], [858, "victory"], [1320, "open_palm"]]],
    ["None is never raised", hold("None", 0, 2000), []],
    ["flicker restarts the hold", [[0, "Thumb_Up"], [300, "Thumb_Up"], [330, "None"], [360, "Thumb_Up"], [700, "Thumb_Up"]], []],
  ])("%s", (_, steps, raised) => {
    expect(run(steps as [number, string][])).toEqual(raised);
  });
});
