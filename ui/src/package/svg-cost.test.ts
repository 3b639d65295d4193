import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { unzipSync } from "fflate";
import { describe, expect, test } from "vitest";
import { encodePicture, declareSize } from "./__fixtures__/pictures";
import { nestedUses } from "./__fixtures__/documents";
import { measureSvg } from "./svg-cost";
import { INPUT_BOUNDS } from "./limits";

const LIMITS = { elements: INPUT_BOUNDS.svgElements, picturePixels: INPUT_BOUNDS.picturePixels };
const svg = (body: string) => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">${body}</svg>`;
const elements = (text: string) => {
  const r = measureSvg(text, LIMITS);
  return r.ok ? r.cost.elements : r.reason;
};
const base64 = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");
const TOO_MANY = `expands to more than ${INPUT_BOUNDS.svgElements} elements`;

describe("the elements an SVG picture expands to, every reference followed where it is made", () => {
  const A = '<g id="a"><rect/><rect/></g>'; // 3 elements
  test.each<[string, string, number | string]>([
    ["plain elements", svg("<g><rect/><circle/></g>"), 4],
    ["a <use> counts what it clones", svg(`${A}<use href="#a"/><use xlink:href="#a"/>`), 1 + 3 + 2 * (1 + 3)],
    ["under any namespace prefix", svg(`${A}<use xmlns:l="http://www.w3.org/1999/xlink" l:href="#a"/>`), 1 + 3 + 4],
    ["a fragment written with character references", svg(`${A}<use href="&#x23;&#97;"/>`), 1 + 3 + 4],
    ["a fragment written with percent escapes", svg(`${A}<use href=" #%61 "/>`), 1 + 3 + 4],
    ["a paint server, where each shape uses it", svg(`<pattern id="a"><rect/><rect/></pattern><rect fill="url(#a)"/><rect style="stroke: url( '#\\61' )"/>`), 1 + 3 + 2 * (1 + 3)],
    ["a marker, at each vertex", svg('<marker id="m"><rect/></marker><path d="M0 0 L1 1 L2 2" marker-mid="url(#m)"/>'), 1 + 2 + (1 + 3 * 2)],
    // One number a vertex, and the close: six vertices.
    ["a marker, at each vertex of h, v and z", svg('<marker id="m"><rect/></marker><path d="M0 0 h1 v1 H3 V3 z" marker-mid="url(#m)"/>'), 1 + 2 + (1 + 6 * 2)],
    ["a style sheet's references, on any element", svg(`<style><![CDATA[rect{fill:url(#a)}]]></style>${A}<rect/>`), (1 + 3) + (1 + 3) + 3 + (1 + 3)],
    ["a colour template spelling an id", svg('<g id="ff00ff"><rect/></g><use href="{{fur}}"/>'), 1 + 2 + (1 + 2)],
    ["an embedded SVG picture, where it is drawn", svg(`<image href="data:image/svg+xml;base64,${base64(new TextEncoder().encode(svg("<rect/><rect/>")))}"/>`), 1 + 1 + 3],
    ["a <use> of its own group is a cycle that draws nothing", svg('<g id="a"><rect/><use href="#a"/></g>'), 4],
    ["a sheet gradient inside the shapes it paints", svg('<style>*{fill:url(#g)}</style><linearGradient id="g"><stop/></linearGradient><rect/>'), (1 + 2) + (1 + 2) + 2 + (1 + 2)],
    ["references nowhere", svg('<use href="#nothing"/><rect fill="url(#none)"/><a href="#x"/>'), 4],
    ["text in comments and CDATA is not markup", svg('<!-- <rect/><rect/> --><text><![CDATA[<rect/>]]></text><use href="#none"/>'), 3],
    ["without any reference, each start tag counts", svg('<!-- <rect/> --><g><rect/></g>'), 4],
    ["links are not followed", svg(`${A}<a href="#a"/>`), 1 + 3 + 1],
  ])("%s", (_, text, expected) => {
    expect(elements(text)).toBe(expected);
  });

  test.each<[string, () => string]>([
    ["uses nested 10 deep, 10 per level", () => nestedUses(10, 10)],
    ["uses nested 7 deep, 10 per level", () => nestedUses(7, 10)],
    ["uses nested 5 deep", () => nestedUses(5, 10)],
    ["patterns nested 10 deep, 10 shapes per level", () => svg(Array.from({ length: 10 }, (_, d) => `<pattern id="p${d}">${`<rect fill="url(#p${d + 1})"/>`.repeat(10)}</pattern>`).join("") + '<rect fill="url(#p0)"/>')],
    ["patterns reached through a style sheet", () => svg(`<style>rect.n{fill:url(#p)}</style><pattern id="p">${'<rect class="n"/>'.repeat(9)}</pattern><pattern id="q">${'<rect fill="url(#p)"/>'.repeat(50)}</pattern>${'<rect fill="url(#q)"/>'.repeat(50)}`)],
    ["markers on markers", () => svg(`<marker id="m0"><path d="${"M0 0 ".repeat(100)}" marker-mid="url(#m1)"/></marker><marker id="m1"><path d="${"M0 0 ".repeat(100)}"/></marker><path d="${"M0 0 ".repeat(100)}" marker-mid="url(#m0)"/>`)],
    ["an embedded picture of nested uses", () => svg(`<image href="data:image/svg+xml;utf8,${encodeURIComponent(nestedUses(10, 10))}"/>`)],
    ["10,001 plain elements", () => svg("<g/>".repeat(10_000))],
    // The measuring's own work: each element reached by a sheet's thousands of references, or one
    // shape reaching thousands of templated ids a few hundred times over.
    ["a style sheet's references under groups nested a thousand deep", () => svg(`${"<g>".repeat(1000)}${"</g>".repeat(1000)}<g id="a"/><style>*{${"fill:url(#a);".repeat(10_000)}}</style>`)],
    ["a shape referring to every templated id, many times", () => svg(`<rect fill="${"url({{a}}) ".repeat(500)}"/>${'<g id="aaaaaa"/>'.repeat(9_000)}`)],
  ])("%s: refused at once", (_, make) => {
    const text = make();
    const start = process.cpuUsage();
    expect(elements(text)).toBe(TOO_MANY);
    const { user, system } = process.cpuUsage(start);
    expect((user + system) / 1000).toBeLessThan(1000);
  });

  test("one short of the limit passes", () => {
    expect(elements(svg("<g/>".repeat(9_999)))).toBe(10_000);
  });

  test("every picture of the built-in characters passes, with room to spare", () => {
    const folder = resolve(__dirname, "../../public/characters");
    let largest = 0;
    let pictures = 0;
    for (const name of readdirSync(folder).filter((f) => f.endsWith(".vask"))) {
      for (const [path, bytes] of Object.entries(unzipSync(new Uint8Array(readFileSync(join(folder, name)))))) {
        if (!path.endsWith(".svg")) continue;
        const r = measureSvg(new TextDecoder().decode(bytes), LIMITS);
        if (!r.ok) throw new Error(`${name} ${path}: ${r.reason}`);
        largest = Math.max(largest, r.cost.elements);
        pictures++;
      }
    }
    expect(pictures).toBeGreaterThan(50);
    expect(largest * 100).toBeLessThan(INPUT_BOUNDS.svgElements);
  });
});

test("a colour template in a style attribute or a sheet reaches what it can spell, as in an attribute", () => {
  const target = '<g id="aaaaaa"><rect/><rect/></g>';
  const asAttribute = elements(svg(`${target}<rect fill="url({{a}})"/>`));
  expect(typeof asAttribute).toBe("number");
  expect(elements(svg(`${target}<rect style="fill:url({{a}})"/>`))).toBe(asAttribute);
  expect(elements(svg(`${target}<style>rect { fill: url({{a}}) }</style><rect/>`))).toBeGreaterThan(asAttribute as number);
});

describe("embedded raster pictures", () => {
  const png = encodePicture("png", 3, 2);
  test.each<[string, Uint8Array, string | number]>([
    ["a PNG counts its declared pixels", png, 6],
    ["a PNG at 4096 × 4096", declareSize(png, 4096, 4096), 16_777_216],
    ["a PNG one row larger", declareSize(png, 4096, 4097), "embeds a picture larger than 16777216 pixels"],
    ["a picture whose size cannot be read", encodePicture("gif", 2, 2), "embeds a picture of unknown size"],
  ])("%s", (_, bytes, expected) => {
    const r = measureSvg(svg(`<image href="data:image/png;base64,${base64(bytes)}"/>`), LIMITS);
    expect(r.ok ? r.cost.pixels : r.reason).toBe(expected);
  }, 60_000);

  test("a picture in a style attribute or a sheet counts, its address's ';' and all", () => {
    const address = `data:image/png;base64,${base64(declareSize(png, 100, 100))}`;
    const pixels = (text: string) => {
      const r = measureSvg(svg(text), LIMITS);
      return r.ok ? r.cost.pixels : r.reason;
    };
    expect(pixels(`<rect style="fill:red;mask-image:url(${address});stroke:blue"/>`)).toBe(10_000);
    expect(pixels(`<style>rect { mask-image: url(${address}) }</style><rect/><rect/>`)).toBe(10_000);
  }, 60_000);

  test("the same picture drawn twice is decoded once", () => {
    const href = `data:image/png;base64,${base64(declareSize(png, 100, 100))}`;
    const r = measureSvg(svg(`<image id="i" href="${href}"/><use href="#i"/><image href="${href}"/>`), LIMITS);
    expect(r).toEqual({ ok: true, cost: { elements: 5, pixels: 10_000 } });
  }, 60_000);
});
