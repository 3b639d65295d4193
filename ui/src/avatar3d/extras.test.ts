import { expect, test } from "vitest";
import { parseVaskExtras } from "./extras";

const plain = (value: unknown) => {
  const e = parseVaskExtras(value);
  return { ...e, palette: [...e.palette], derived: [...e.derived] };
};

test("missing or malformed extras fall back to nothing", () => {
  const empty = { palette: [], derived: [], slots: [], props: {} };
  for (const value of [undefined, null, 3, "vask", [], { palette: [], derived: "x", slots: {}, props: [] }]) expect(plain(value)).toEqual(empty);
});

test("palette: valid keys with #rrggbb defaults, labels cut or taken from the key, first 32 entries", () => {
  const many = Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`k${i}`, { label: `K${i}`, default: "#000000" }]));
  // As read from a file: "__proto__" is an ordinary key there.
  const e = plain(
    JSON.parse(`{"palette": {
      "fur": { "label": "Fur", "default": "#AbCdEf" },
      "bad key": { "label": "x", "default": "#000000" },
      "short": { "label": "x", "default": "#000" },
      "blank": { "label": "", "default": "#111111" },
      "long": { "label": "${"L".repeat(70)}", "default": "#222222" },
      "__proto__": { "label": 1, "default": "#333333" },
      "nope": "#444444"
    }}`),
  );
  expect(e.palette).toEqual([
    ["fur", { label: "Fur", default: "#AbCdEf" }],
    ["blank", { label: "blank", default: "#111111" }],
    ["long", { label: "L".repeat(60), default: "#222222" }],
    ["__proto__", { label: "__proto__", default: "#333333" }],
  ]);
  expect(plain({ palette: many }).palette).toHaveLength(32);
});

test("derived colours need a source key and a finite shade, clamped to -1..1", () => {
  expect(plain({ derived: { nose: { from: "paws", shade: -0.35 }, brow: { from: "fur", shade: -3 }, a: { from: 1, shade: 0 }, b: { from: "x", shade: Infinity }, c: { from: "x" } } }).derived).toEqual([
    ["nose", { from: "paws", shade: -0.35 }],
    ["brow", { from: "fur", shade: -1 }],
  ]);
});

test("slots: malformed ones skipped, ids and labels cut, defaults checked, variants and nodes bounded", () => {
  const variants = Array.from({ length: 40 }, (_, i) => ({ id: `v${i}`, nodes: Array.from({ length: 20 }, (_, n) => `N${n}`) }));
  const e = plain({
    slots: [
      { id: "headwear", label: "Headwear", default: "bow", variants: [{ id: "none", label: "None", nodes: [] }, { id: "bow", label: "Bow", nodes: ["Bow", 3] }] },
      { id: "eyewear", default: "monocle", variants: [{ id: "glasses" }, { label: "no id" }] },
      { id: "empty", variants: [{ label: "no id" }] },
      { id: 7, variants: [{ id: "a" }] },
      { id: "noVariants" },
      "slot",
      { id: "S".repeat(50), label: "", default: "v3", variants },
    ],
  });
  expect(e.slots.slice(0, 2)).toEqual([
    { id: "headwear", label: "Headwear", default: "bow", variants: [{ id: "none", label: "None", nodes: [] }, { id: "bow", label: "Bow", nodes: ["Bow"] }] },
    { id: "eyewear", label: "eyewear", default: "glasses", variants: [{ id: "glasses", label: "glasses", nodes: [] }] },
  ]);
  const big = e.slots[2];
  expect([big.id, big.label, big.default, big.variants.length, big.variants[0].nodes.length]).toEqual(["S".repeat(40), "S".repeat(40), "v3", 32, 16]);
  expect(e.slots).toHaveLength(3);
  expect(plain({ slots: Array.from({ length: 20 }, (_, i) => ({ id: `s${i}`, variants: [{ id: "a" }] })) }).slots).toHaveLength(16);
});

test("desk colours, hand length and desk gap only within their bounds", () => {
  const cases: [Record<string, unknown>, Record<string, unknown>][] = [
    [{ props: { desk: "#000000", propKey: "white", other: "#ffffff" } }, { props: { desk: "#000000" } }],
    [{ handLength: 0.09, deskGap: 0.115 }, { handLength: 0.09, deskGap: 0.115 }],
    [{ handLength: 0.01, deskGap: 0 }, { handLength: 0.01, deskGap: 0 }],
    [{ handLength: 1, deskGap: 2 }, { handLength: 1, deskGap: 2 }],
    [{ handLength: 5, deskGap: -1 }, {}],
    [{ handLength: 0.005, deskGap: 2.01 }, {}],
    [{ handLength: "0.1", deskGap: null }, {}],
  ];
  for (const [vask, expected] of cases) {
    const e = parseVaskExtras(vask);
    const got: Record<string, unknown> = {};
    if (Object.keys(e.props).length) got.props = e.props;
    if (e.handLength !== undefined) got.handLength = e.handLength;
    if (e.deskGap !== undefined) got.deskGap = e.deskGap;
    expect(got, JSON.stringify(vask)).toEqual(expected);
  }
});
