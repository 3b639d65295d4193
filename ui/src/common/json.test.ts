import { describe, expect, test } from "vitest";
import { JsonTooDeepError, MAX_JSON_DEPTH, jsonTextTooDeep, parseJsonBounded } from "./json";

const arrays = (levels: number) => "[".repeat(levels) + "]".repeat(levels);

describe("jsonTextTooDeep", () => {
  // [text, limit, too deep]
  test.each<[string, number, boolean]>([
    [arrays(64), MAX_JSON_DEPTH, false],
    [arrays(65), MAX_JSON_DEPTH, true],
    ['{"a":[{"b":[]}]}', 4, false],
    ['{"a":[{"b":[]}]}', 3, true],
    // Brackets inside strings, escaped quotes and escaped backslashes are not nesting.
    ['["[[[[", "\\"[[[[", "\\\\", "{{{{"]', 1, false],
    ['["\\\\"[[]]]', 2, true],
    // Closing brackets never count below zero, so stray ones cannot buy extra depth.
    ["]]]]" + "[[[", 2, true],
    // An unterminated string hides what follows, as it does for JSON.parse.
    ['"' + arrays(100), 1, false],
  ])("%s within %i: %s", (text, limit, deep) => {
    expect(jsonTextTooDeep(text, limit)).toBe(deep);
  });

  test("agrees with the nesting JSON.parse sees", () => {
    for (const value of [[], { a: { b: { c: [1, "]"] } } }, [[["x"], {}], [[[[]]]]], '"{[', 5]) {
      const text = JSON.stringify(value);
      let depth = 0;
      while (jsonTextTooDeep(text, depth)) depth++;
      const measure = (v: unknown): number =>
        typeof v === "object" && v !== null ? 1 + Math.max(0, ...Object.values(v).map(measure)) : 0;
      expect(depth).toBe(measure(JSON.parse(text)));
    }
  });
});

test("parseJsonBounded refuses a deep text before parsing it and parses the rest", () => {
  expect(() => parseJsonBounded(arrays(1_000_000))).toThrow(JsonTooDeepError);
  expect(() => parseJsonBounded("[1,")).toThrow(SyntaxError);
  expect(parseJsonBounded(arrays(64))).toHaveLength(1);
});
