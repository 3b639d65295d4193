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

test("jsonSize counts arrays, objects, keys and values outside strings and stops at the first bound passed", () => {
  const bounds = { depth: 64, containers: 4, values: 7 };
  expect(jsonSize('{"a":[1,2,{"b":"[,{"}],"c":[]}', bounds)).toEqual({ containers: 4, keys: 3, values: 7 });
  expect(jsonSize("[{},{},{},{},{}]", bounds)).toBe("containers");
  expect(jsonSize("[1,2,3,4,5,6,7]", bounds)).toBe("values");
  expect(jsonSize(arrays(65), { depth: 64 })).toBe("depth");
});

test("parseJsonBounded refuses a deep text before parsing it and parses the rest", () => {
  expect(() => parseJsonBounded(arrays(1_000_000))).toThrow(JsonTooDeepError);
  expect(() => parseJsonBounded("[1,")).toThrow(SyntaxError);
  expect(parseJsonBounded(arrays(64))).toHaveLength(1);
});

describe("jsonSize against key and value bounds", () => {
  // [text, bounds, the first bound exceeded]
  test.each<[string, Parameters<typeof jsonSize>[1], string | undefined]>([
    ['{"a":1,"b":2,"c":3}', { depth: 8, keysPerObject: 3 }, undefined],
    ['{"a":1,"b":2,"c":3}', { depth: 8, keysPerObject: 2 }, "keysPerObject"],
    ['[{"a":1,"b":2},{"c":3}]', { depth: 8, keysPerObject: 2, keys: 3 }, undefined],
    ['[{"a":1,"b":2},{"c":3}]', { depth: 8, keysPerObject: 2, keys: 2 }, "keys"],
    // Colons and commas inside strings are text.
    ['{"a:b,c":"d:e,f"}', { depth: 8, keys: 1, values: 2 }, undefined],
    ['[1, 2, [ ], [ 3 ], {}]', { depth: 8, values: 7 }, undefined],
    ['[1, 2, [ ], [ 3 ], {}]', { depth: 8, values: 6 }, "values"],
    ["[[[1]]]", { depth: 2, values: 1 }, "values"],
  ])("%s with %o: %s", (text, bounds, over) => {
    const size = jsonSize(text, bounds);
    expect(typeof size === "string" ? size : undefined).toBe(over);
  });

  test("counts the keys and values JSON.parse builds", () => {
    for (const value of [[], {}, [[], {}], { a: [1, { b: "x,y:z" }, []], c: null }, [" [ ", { "}": [[[0]]] }]]) {
      const text = JSON.stringify(value, null, 1);
      let keys = 0;
      let values = 0;
      const walk = (v: unknown): void => {
        values++;
        if (Array.isArray(v)) v.forEach(walk);
        else if (typeof v === "object" && v !== null) {
          keys += Object.keys(v).length;
          Object.values(v).forEach(walk);
        }
      };
      walk(value);
      expect(jsonSize(text, { depth: 8, keys, values })).toMatchObject({ keys, values });
      if (keys) expect(jsonSize(text, { depth: 8, keys: keys - 1 })).toBe("keys");
      expect(jsonSize(text, { depth: 8, values: values - 1 })).toBe("values");
    }
  });
});
