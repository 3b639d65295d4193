import { describe, expect, test } from "vitest";
import { applyPalette, checkSvgSafety, resolvePalette, shadeColor } from "./svg";

describe("checkSvgSafety", () => {
  test.each([
    ['<rect width="1"/>', undefined],
    ["<SCRIPT>x</SCRIPT>", "contains <script>"],
    ["< script>", "contains <script>"],
    ["<foreignObject/>", "contains <foreignObject>"],
    ['<rect onload ="x"/>', "contains an event handler attribute"],
    ['<rect\nONCLICK="x"/>', "contains an event handler attribute"],
    ['<use href="#leg"/>', undefined],
    ['<image href="data:image/png;base64,AAAA"/>', undefined],
    ['<image href="data:text/html,<b>"/>', "references external content"],
    ["<image xlink:href = ' http://x/a.png'/>", "references external content"],
    ['<image src="//host/a.png"/>', "references external content"],
    ['<a href="JavaScript:alert(1)"/>', "references external content"],
    ['<rect fill="url(#gradient)"/>', undefined],
    ["<style>rect{fill:url( 'https://x/p.png')}</style>", "references external styles"],
    ["<style>@import 'a.css';</style>", "references external styles"],
    ['<!DOCTYPE svg [<!ENTITY x "y">]>', "declares an XML entity"],
    // The first rule that matches gives the reason.
    ['<script/><!ENTITY x "y">', "contains <script>"],
  ])("%s", (svg, reason) => {
    expect(checkSvgSafety(svg)).toBe(reason);
  });
});

describe("checking and templating take linear time", () => {
  // Texts that make a backtracking pattern retry a long run of filler from many places.
  const shapes: [string, (fill: string) => string][] = [
    ["url( then spaces", (f) => `url(${f}`],
    ["url( quote then spaces", (f) => `url('${f}`],
    ["url( spaces quote spaces", (f) => `url(${f}"${f}`],
    ["href = quote with spaces around", (f) => `href${f}=${f}'${f}`],
    ["< then spaces", (f) => `<${f}`],
    ["an attribute name of letters", (f) => `\ton${"a".repeat(f.length)}${f}`],
    ["an open template", (f) => `{{${f}fur${f}|${f}darken${f}:${f}`],
  ];
  const seconds = (fn: () => void) => {
    const start = performance.now();
    fn();
    return (performance.now() - start) / 1000;
  };

  // A quadratic scan takes about ten seconds on 100,000 spaces and hours on 8 MiB; a linear one
  // takes milliseconds, so these bounds only catch the former even on a loaded machine.
  test.each(shapes)("%s", (_, make) => {
    const small = make(" ".repeat(100_000));
    expect(seconds(() => (checkSvgSafety(small), applyPalette(small, {})))).toBeLessThan(1);
    const fill = " ".repeat(1 << 16);
    const large = Array.from({ length: 128 }, () => make(fill)).join("");
    expect(large.length).toBeGreaterThan(8 << 20);
    expect(seconds(() => (checkSvgSafety(large), applyPalette(large, {})))).toBeLessThan(5);
  }, 30_000);
});

describe("applyPalette", () => {
  const colours = { fur: "#808080", "eye.l": "#102030" };
  test.each([
    ["{{fur}}", "#808080"],
    ["{{ fur | darken : 0.5 }}", "#404040"],
    ["{{fur|lighten:0.5}}", "#c0c0c0"],
    ["{{eye.l}}", "#102030"],
    ["{{fur|darken:-0.5}}", "{{fur|darken:-0.5}}"],
    ["{{fur|blur:1}}", "{{fur|blur:1}}"],
    ["{{ghost}} {{ghost|lighten:1}}", "#ff00ff #ffffff"],
    ["{{constructor}}", "#ff00ff"],
    ['<rect fill="{{fur}}" stroke="{{fur|darken:1}}"/>', '<rect fill="#808080" stroke="#000000"/>'],
  ])("%s", (svg, expected) => {
    expect(applyPalette(svg, colours)).toBe(expected);
  });
});

test.each([
  ["#808080", -0.5, "#404040"],
  ["#808080", 0.5, "#c0c0c0"],
  ["#808080", 3, "#ffffff"],
  ["#808080", -3, "#000000"],
  ["#ABCDEF", 0, "#abcdef"],
  ["#0a0a0a", 0.1, "#232323"],
])("shadeColor(%s, %d) = %s", (c, a, expected) => {
  expect(shadeColor(c, a)).toBe(expected);
});

test("resolvePalette keeps document order, takes only valid overrides and drops unknown keys", () => {
  const rig = { palette: { fur: { default: "#111111" }, eye: { default: "#222222" }, trim: { default: "#333333" } } };
  const out = resolvePalette(rig, { eye: "#ABCDEF", trim: "red", extra: "#000000", fur: 5 });
  expect(Object.entries(out)).toEqual([
    ["fur", "#111111"],
    ["eye", "#ABCDEF"],
    ["trim", "#333333"],
  ]);
});
