import { describe, expect, test } from "vitest";
import { bubbleMillis, bubbleText } from "./bubble";
import { looksWithout, mergeLook } from "./looks";

describe("speech bubble rules", () => {
  test.each([
    [0, 1000],
    [-5, 1000],
    [100, 15000],
    [2.5, 2500],
    [undefined, 4000],
    ["7", 4000],
    [NaN, 4000],
    [Infinity, 15000],
  ])("seconds %s stay %i ms", (seconds, ms) => expect(bubbleMillis(seconds)).toBe(ms));

  test("texts are cut to 200 UTF-16 units, then trimmed; blank or missing shows nothing", () => {
    const long = "a".repeat(199) + "bcd";
    expect(bubbleText(long)).toBe("a".repeat(199) + "b");
    expect(bubbleText("  " + "x".repeat(198) + "  tail")).toBe("x".repeat(198));
    expect(bubbleText(" \n\t ")).toBe("");
    expect(bubbleText(undefined)).toBe("");
    expect(bubbleText(42)).toBe("");
    // An emoji is two units: one that would end at the 201st is left out whole; 250 of them show 100.
    expect(bubbleText("x".repeat(198) + "😀!")).toBe("x".repeat(198) + "😀");
    expect(bubbleText("x".repeat(199) + "😀!")).toBe("x".repeat(199));
    expect(bubbleText("😀".repeat(250))).toBe("😀".repeat(100));
  });
});

describe("mergeLook", () => {
  test("keeps every stored entry as it is and replaces only this character's look", () => {
    const stored = { "vask.bolt": { colors: { fur: "#000000" }, slots: {} }, "my.cat": { colors: {}, slots: { hat: "cap" } } };
    const merged = mergeLook(stored, "vask.miso", { colors: { fur: "#123456" }, slots: { outfit: "tee" } });
    expect(merged).toEqual({ ...stored, "vask.miso": { colors: { fur: "#123456" }, slots: { outfit: "tee" } } });
    expect(mergeLook(stored, "my.cat", { colors: {}, slots: {} })["my.cat"]).toEqual({ colors: {}, slots: {} });
  });

  test.each([undefined, null, [], "x", 3])("a stored value of %s starts an empty map", (stored) => {
    expect(mergeLook(stored, "a.b", { colors: {}, slots: {} })).toEqual({ "a.b": { colors: {}, slots: {} } });
    expect(looksWithout(stored, "a.b")).toEqual({});
  });

  test("a design saved anew forgets only its own look", () => {
    const stored = { "my.pip": { colors: { fur: "#000000" }, slots: {} }, "vask.bolt": { colors: {}, slots: { hat: "cap" } } };
    expect(looksWithout(stored, "my.pip")).toEqual({ "vask.bolt": stored["vask.bolt"] });
  });
});
