import { describe, expect, test } from "vitest";
import { JsonTooDeepError, MAX_JSON_DEPTH, jsonSize, jsonTextTooDeep, parseJsonBounded } from "./json";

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

test("jsonSize counts arrays, objects and values outside strings and stops at the first bound passed", () => {
  const bounds = { depth: 64, containers: 4, values: 6 };
  expect(jsonSize('{"a":[1,2,{"b":"[,{"}],"c":[]}', bounds)).toEqual({ containers: 4, values: 4 });
  expect(jsonSize("[{},{},{},{}]", bounds)).toBe("the JSON holds more than 4 arrays and objects");
  expect(jsonSize("[1,2,3,4,5,6,7]", bounds)).toBe("the JSON holds more than 6 values");
  expect(jsonSize(arrays(65), { ...bounds, containers: 100 })).toBe("the JSON nests too deep");
});

test("parseJsonBounded refuses a deep text before parsing it and parses the rest", () => {
  expect(() => parseJsonBounded(arrays(1_000_000))).toThrow(JsonTooDeepError);
  expect(() => parseJsonBounded("[1,")).toThrow(SyntaxError);
  expect(parseJsonBounded(arrays(64))).toHaveLength(1);
});
