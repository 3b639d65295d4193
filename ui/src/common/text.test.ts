import { describe, expect, test } from "vitest";
import { cutText, wellFormed } from "./text";

const face = "😀"; // two UTF-16 units

describe("cutText", () => {
  // [what, text, limit, kept]: the first `limit` UTF-16 units, one fewer where a pair would split.
  test.each<[string, string, number, string]>([
    ["a short text stays", "Miso", 40, "Miso"],
    ["letters are cut at the limit", "a".repeat(45), 40, "a".repeat(40)],
    ["an emoji ending at the limit is kept whole", "a".repeat(38) + face + "b", 40, "a".repeat(38) + face],
    ["an emoji across the limit goes whole", "a".repeat(39) + face, 40, "a".repeat(39)],
    ["an emoji counts two units", face.repeat(45), 40, face.repeat(20)],
    ["250 emoji in the bubble show 100", face.repeat(250), 200, face.repeat(100)],
    ["199 letters leave no room for an emoji", "x".repeat(199) + face + "tail", 200, "x".repeat(199)],
    ["a limit of zero keeps nothing", face, 0, ""],
    ["a cut inside the only pair keeps nothing", face, 1, ""],
  ])("%s", (_what, text, limit, kept) => {
    const cut = cutText(text, limit);
    expect(cut).toBe(kept);
    expect(cut.length).toBeLessThanOrEqual(limit);
    expect(wellFormed(cut)).toBe(cut);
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
