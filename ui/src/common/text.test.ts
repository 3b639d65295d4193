import { describe, expect, test } from "vitest";
import { cutCodePoints, wellFormed } from "./text";

const face = "😀"; // two UTF-16 units, one character

describe("cutCodePoints", () => {
  // [what, text, limit, kept]
  test.each<[string, string, number, string]>([
    ["a short text stays", "Miso", 40, "Miso"],
    ["letters are cut at the limit", "a".repeat(45), 40, "a".repeat(40)],
    ["an emoji at the limit is kept whole", "a".repeat(39) + face + "b", 40, "a".repeat(39) + face],
    ["an emoji past the limit goes whole", "a".repeat(40) + face, 40, "a".repeat(40)],
    ["emoji count once each", face.repeat(45), 40, face.repeat(40)],
    ["199 letters and an emoji fit in 200", "x".repeat(199) + face + "tail", 200, "x".repeat(199) + face],
    ["a lone surrogate counts as one", "\ud800".repeat(3), 2, "\ud800\ud800"],
    ["a limit of zero keeps nothing", face, 0, ""],
  ])("%s", (_what, text, limit, kept) => {
    expect(cutCodePoints(text, limit)).toBe(kept);
    expect([...cutCodePoints(text, limit)].length).toBeLessThanOrEqual(limit);
  });
});

describe("wellFormed", () => {
  test.each<[string, string]>([
    ["plain", "plain"],
    [`a${face}b`, `a${face}b`],
    ["\ud800", "\ufffd"],
    ["a\udc00b", "a\ufffdb"],
    // A low half before its high half is two lone halves.
    ["\ude00\ud83d", "\ufffd\ufffd"],
  ])("%j becomes %j", (text, shown) => {
    expect(wellFormed(text)).toBe(shown);
    expect(() => encodeURIComponent(wellFormed(text))).not.toThrow();
  });
});
