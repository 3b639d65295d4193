import { describe, expect, test } from "vitest";
import { DEFAULT_DESIGN, DESIGN_PRESETS, decodeDesignCode, designId, encodeDesignCode, normalizeDesign, type DesignSpec } from ".";

const toBase64Url = (text: string) => Buffer.from(text, "utf8").toString("base64url");
const codeOf = (json: string) => `VL1.${toBase64Url(json)}`;
const fifty = "abcdefghij".repeat(5);
const face = "😀";

describe("normalizeDesign", () => {
  // Each row: input, then the fields of the result that it decides (everything else is the default).
  type Decided = Partial<Omit<DesignSpec, "shape" | "colors">> & { shape?: Partial<DesignSpec["shape"]>; colors?: Partial<DesignSpec["colors"]> };
  test.each<[string, unknown, Decided]>([
    ["null", null, {}],
    ["an array", ["fox"], {}],
    ["values are case-sensitive", { ears: "Cat", tail: "pom" }, { ears: "fox", tail: "pom" }],
    ["a shape above its range", { shape: { head: 2 } }, { shape: { head: 1.15 } }],
    ["a shape below its range", { shape: { body: -3 } }, { shape: { body: 0.85 } }],
    ["rounding to two decimals", { shape: { body: 1.004, ears: 1.005, tail: 0.715 } }, { shape: { body: 1, ears: 1.01, tail: 0.72 } }],
    ["texts and non-finite numbers are not sizes", { shape: { eyes: "1.1", head: Infinity, tail: NaN } }, {}],
    ["upper-case colours", { colors: { fur: "#ABCDEF" } }, { colors: { fur: "#abcdef", hair: "#abcdef" } }],
    ["an invalid hair colour follows the fur", { colors: { fur: "#abcdef", hair: "red" } }, { colors: { fur: "#abcdef", hair: "#abcdef" } }],
    ["a valid hair colour stays", { colors: { fur: "#abcdef", hair: "#010203" } }, { colors: { fur: "#abcdef", hair: "#010203" } }],
    ["cheek fluff keeps only booleans", { cheekFluff: "false" }, {}],
    ["cheek fluff false", { cheekFluff: false }, { cheekFluff: false }],
    ["a name of 50 letters keeps 40", { name: fifty }, { name: fifty.slice(0, 40) }],
    ["a name of blanks", { name: " \t \t " }, { name: "" }],
    ["control characters go", { name: "\u0000Mi\u001fso\u007f " }, { name: "Miso" }],
    ["a name that is not text", { name: 42 }, { name: "" }],
    // Counted in UTF-16 units: a pair counts twice and is never split.
    ["a pair ending at the 40th unit stays", { name: "a".repeat(38) + face + "b" }, { name: "a".repeat(38) + face }],
    ["a pair across the 40th unit goes", { name: "a".repeat(39) + face }, { name: "a".repeat(39) }],
    ["25 emoji keep 20", { name: face.repeat(25) }, { name: face.repeat(20) }],
    ["a lone surrogate is replaced", { name: "a\ud800b" }, { name: "a\ufffdb" }],
    ["a blank left at the cut goes", { name: "a".repeat(39) + " b" }, { name: "a".repeat(39) }],
  ])("%s", (_label, input, expected) => {
    const out = normalizeDesign(input);
    expect(out).toEqual({
      ...DEFAULT_DESIGN,
      ...expected,
      shape: { ...DEFAULT_DESIGN.shape, ...expected.shape },
      colors: { ...DEFAULT_DESIGN.colors, ...expected.colors },
    });
    expect(normalizeDesign(out)).toEqual(out);
  });

  test("keys come in their fixed order and unknown keys are dropped", () => {
    const out = normalizeDesign({ colors: { extra: "#000000", fur: "#111111" }, zzz: 1, shape: { eyes: 1.1, head: 1 }, name: "x" });
    expect(Object.keys(out)).toEqual(Object.keys(DEFAULT_DESIGN));
    expect(Object.keys(out.shape)).toEqual(["head", "body", "ears", "tail", "eyes"]);
    expect(Object.keys(out.colors)).toEqual(["fur", "hair", "cream", "paws", "outfit", "trim", "iris", "accent", "extra"]);
  });

  test("every preset is already normal and differs from the others", () => {
    for (const preset of DESIGN_PRESETS) expect(normalizeDesign(preset.spec)).toEqual(preset.spec);
    expect(DESIGN_PRESETS[0].spec).toEqual(DEFAULT_DESIGN);
    expect(new Set(DESIGN_PRESETS.map((p) => JSON.stringify(p.spec))).size).toBe(6);
  });
});

test.each([
  ["Bé Mèo Đen", "my.be-meo-den"],
  ["Đỗ Mèo", "my.do-meo"],
  ["", "my.character"],
  ["!!!", "my.character"],
  ["  --Miso 3D--  ", "my.miso-3d"],
  ["ﬁne", "my.fine"],
  ["a".repeat(39) + " b", `my.${"a".repeat(39)}-`],
  ["x".repeat(60), `my.${"x".repeat(40)}`],
])("designId(%j) = %s", (name, id) => {
  expect(designId(name)).toBe(id);
});

describe("share code", () => {
  test("the default design's code is 535 characters of base64url over its compact JSON", () => {
    const code = encodeDesignCode(DEFAULT_DESIGN);
    expect(code).toHaveLength(535);
    expect(code).toBe(codeOf(JSON.stringify(DEFAULT_DESIGN)));
    expect(code).not.toMatch(/[=+/]/);
    expect(Buffer.from(code.slice(4), "base64url").toString()).toMatch(/^\{"name":"","ears":"fox",/);
  });

  test.each([
    ["a preset", DESIGN_PRESETS[3].spec],
    ["a named design", { ...DEFAULT_DESIGN, name: "Bé Mèo 😀 Đen", shape: { ...DEFAULT_DESIGN.shape, eyes: 1.1 } }],
    ["a design that needs normalising", { name: "  Kit  ", ears: "dog", colors: { fur: "#ABCDEF" } }],
  ])("%s decodes back to its normal form", (_label, spec) => {
    const code = encodeDesignCode(spec);
    expect(decodeDesignCode(code)).toEqual(normalizeDesign(spec));
    expect(decodeDesignCode(` \n${code}\t `)).toEqual(normalizeDesign(spec));
  });

  const valid = encodeDesignCode(DEFAULT_DESIGN);
  /** The default design's code grown to a length with blanks inside it, which decoding ignores. */
  const widened = (length: number) => `VL1.${" ".repeat(length - valid.length)}${valid.slice(4)}`;
  test.each<[string, unknown, DesignSpec | null]>([
    ["no prefix", valid.slice(4), null],
    ["a lower-case prefix", "vl1." + valid.slice(4), null],
    ["not text", 42, null],
    ["4,001 characters", widened(4001), null],
    ["4,000 characters", widened(4000), DEFAULT_DESIGN],
    ["JSON that is an array", codeOf("[1,2]"), null],
    ["JSON that is null", codeOf("null"), null],
    ["text that is not JSON", codeOf("{name"), null],
    ["invalid UTF-8", "VL1." + Buffer.from([0x7b, 0xff, 0x7d]).toString("base64url"), null],
    ["a character outside base64", "VL1.e30*", null],
    ["a length no base64 text has", "VL1.e30ab", null],
    ["padding in the middle", "VL1.e3=0", null],
    ["nesting deeper than 64", codeOf(`{"a":${"[".repeat(64)}${"]".repeat(64)}}`), null],
    ["white space and padding inside", "VL1.e 3\n0=", DEFAULT_DESIGN],
    ["standard base64 letters", "VL1." + Buffer.from('{"name":"??>"}').toString("base64"), { ...DEFAULT_DESIGN, name: "??>" }],
    ["nesting of 64", codeOf(`{"a":${"[".repeat(63)}${"]".repeat(63)}}`), DEFAULT_DESIGN],
    ["unknown keys and out-of-range values", codeOf('{"ears":"bear","shape":{"tail":9},"x":[1]}'), normalizeDesign({ ears: "bear", shape: { tail: 1.4 } })],
  ])("%s", (_label, text, expected) => {
    expect(decodeDesignCode(text)).toEqual(expected);
  });
});
