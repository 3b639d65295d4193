import { afterAll, beforeAll, expect, test } from "vitest";
import { mkdirSync, writeFileSync } from "node:fs";
import { manyPicturesPackage } from "../src/package/__fixtures__/hostile";
import { zipFiles } from "../src/package/__fixtures__/zip-tool";
import { DECODING_PIXELS } from "../src/stage/rig/rasterize";
import { PICTURE_PIXELS } from "../src/package/picture-budget";
import { STAGE_FILES, hugePartFiles } from "./fixtures/stage-package";
import { startHarness, type Harness } from "./harness";

const SHOTS = "/tmp/vellora-stage";
let h: Harness;
let pkg: Uint8Array;
let hugeParts: Uint8Array;
let largePictures: Uint8Array;

beforeAll(async () => {
  h = await startHarness();
  pkg = zipFiles(new Map(Object.entries(STAGE_FILES)), ["-9"]);
  hugeParts = zipFiles(new Map(Object.entries(hugePartFiles())), ["-9"]);
  // Seven pictures of 3000 × 3000: within the package's total, and two at once past the decoding bound.
  largePictures = manyPicturesPackage("test.large", 7, 3000);
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(async () => {
  await h?.close();
});

async function openStage() {
  const page = await h.open("/browser/pages/stage.html");
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  for (const [name, bytes] of [["character", pkg], ["huge-parts", hugeParts], ["large-pictures", largePictures]] as const)
    await page.route(`**/fixture/${name}.vask`, (route) =>
      route.fulfill({ status: 200, contentType: "application/octet-stream", body: Buffer.from(bytes) }),
    );
  // On a cold cache Vite pre-bundles PixiJS and zod during the first visit and would normally tell the
  // page to reload; with HMR off the page is left with outdated modules, so reload it ourselves.
  for (let attempt = 1; ; attempt++) {
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === "1", undefined, { timeout: 60_000 });
      break;
    } catch (e) {
      if (attempt === 3) throw e;
      await page.reload();
    }
  }
  errors.length = 0;
  return { page, errors };
}

const WHITE = [255, 255, 255];
const BLUE = [0x33, 0x66, 0xff];
const RED = [255, 0, 0];
const GREEN = [0x1f, 0xaa, 0x1f];

test("a package renders with its parts where the rig puts them", async () => {
  const { page, errors } = await openStage();
  const failures = await page.evaluate(() => window.stageTest.render("/fixture/character.vask", { armRot: 90 }, { outfit: "none" }));
  expect(failures).toEqual([]);
  const shot = await page.locator("canvas").screenshot({ path: `${SHOTS}/stage-fixture.png` });
  const probes: [string, [number, number], number[]][] = [
    ["arm swung down over the body", [100, 140], RED],
    ["arm no longer at rest", [160, 70], WHITE],
    ["body in its palette colour", [60, 110], BLUE],
    ["belly inside its mask", [70, 155], GREEN],
    ["belly clipped left of the mask, body shows", [55, 155], BLUE],
    ["belly clipped outside everything", [30, 150], WHITE],
    ["a second part clipped by the same mask", [130, 160], [0x80, 0, 0x80]],
    ["that part clipped outside the mask", [145, 160], BLUE],
    ["cap hidden by its slot", [100, 30], WHITE],
    ["equal z: the earlier part behind", [155, 25], [0, 0, 0]],
    ["equal z: the later part in front, lightened palette colour", [170, 40], [0x99, 0xb3, 0xff]],
    ["half opacity", [25, 35], [128, 128, 128]],
  ];
  const got = await page.evaluate(
    ([b64, points]) => window.stageTest.pixels(b64, points),
    [shot.toString("base64"), probes.map((p) => p[1])] as const,
  );
  probes.forEach(([what], i) => {
    const [r, g, b] = got[i];
    const want = probes[i][2];
    expect({ what, rgb: [r, g, b].map((c, k) => Math.abs(c - want[k]) <= 6) }).toEqual({ what, rgb: [true, true, true] });
  });
  // The mask part is never drawn by itself: no yellow anywhere.
  const grid: [number, number][] = [];
  for (let y = 0; y < 200; y += 4) for (let x = 0; x < 200; x += 4) grid.push([x, y]);
  const all = await page.evaluate(([b64, points]) => window.stageTest.pixels(b64, points), [shot.toString("base64"), grid] as const);
  expect(all.filter(([r, g, b]) => r > 200 && g > 200 && b < 80)).toEqual([]);
  expect(errors).toEqual([]);
  await page.close();
}, 240_000);

test("one drawing decodes each distinct picture once", async () => {
  const { page } = await openStage();
  const before = await page.evaluate(() => window.stageTest.decodes());
  await page.evaluate(() => window.stageTest.render("/fixture/character.vask", {}, {}));
  // Nine parts, two of which share a picture.
  expect((await page.evaluate(() => window.stageTest.decodes())) - before).toBe(8);
  await page.close();
}, 240_000);

test("rasterised parts are at most 4096 pixels on their longest side", async () => {
  const { page } = await openStage();
  const size = await page.evaluate(() =>
    window.stageTest.rasterize('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>', 8000, 100, 2),
  );
  expect(size).toEqual([4096, 51]);
  await expect(page.evaluate(() => window.stageTest.rasterize("not an svg", 10, 10, 1))).rejects.toThrow();
  await page.close();
}, 240_000);

test("a small package of 400 parts a million units square draws within the pixel budget, held once", async () => {
  expect(hugeParts.length).toBeLessThan(8192);
  const { page, errors } = await openStage();
  expect(await page.evaluate(() => window.stageTest.render("/fixture/huge-parts.vask", {}, {}))).toEqual([]);
  const sizes = await page.evaluate(() => window.stageTest.pictureSizes());
  expect(sizes).toHaveLength(400);
  const pixels = sizes.reduce((sum, [w, h]) => sum + w * h, 0);
  expect(pixels).toBeLessThanOrEqual(PICTURE_PIXELS);
  expect(pixels, "drawn at the largest scale that fits").toBeGreaterThan(PICTURE_PIXELS * 0.9);
  // Each picture is released once copied to its atlas page: the canvases hold one budget, not two.
  expect(await page.evaluate(() => window.stageTest.canvasPixels())).toBeLessThan(PICTURE_PIXELS * 1.25);
  expect(errors).toEqual([]);
  await page.close();
}, 240_000);

test("a hostile SVG part image runs no script and reaches no network", async () => {
  const { page } = await openStage();
  const leaks: string[] = [];
  page.on("request", (r) => r.url().includes("leak") && leaks.push(r.url()));
  const hostile = [
    '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10"',
    ` onload="window.top.__pwned='onload'">`,
    "<script>window.top.__pwned='script';fetch('/leak-script');new Image().src='/leak-img-script'</script>",
    '<image href="/leak-image.png" width="10" height="10"/>',
    '<image xlink:href="http://127.0.0.1:9/leak-remote.png" width="10" height="10"/>',
    "<style>@import url('/leak-import.css'); rect { fill: url('/leak-fill.svg#x') }</style>",
    '<foreignObject width="10" height="10"><iframe xmlns="http://www.w3.org/1999/xhtml" src="/leak-frame"></iframe></foreignObject>',
    '<rect width="10" height="10" fill="red"/></svg>',
  ].join("");
  const size = await page.evaluate((svg) => window.stageTest.rasterize(svg, 10, 10, 1), hostile);
  expect(size).toEqual([10, 10]);
  await page.waitForTimeout(300);
  expect(await page.evaluate(() => (window as unknown as { __pwned?: string }).__pwned)).toBeUndefined();
  expect(await page.evaluate(() => document.querySelectorAll("svg, iframe, object, embed").length)).toBe(0);
  expect(leaks).toEqual([]);
  await page.close();
}, 240_000);

test("large raster pictures are decoded a bounded number of pixels at a time, each freed once drawn", async () => {
  const { page, errors } = await openStage();
  expect(await page.evaluate(() => window.stageTest.render("/fixture/large-pictures.vask", {}, {}))).toEqual([]);
  expect(await page.evaluate(() => window.stageTest.decodes())).toBe(7);
  const peak = await page.evaluate(() => window.stageTest.decodedPeak());
  expect(peak).toBe(3000 * 3000);
  expect(peak).toBeLessThanOrEqual(DECODING_PIXELS);
  expect(errors).toEqual([]);
  await page.close();
}, 240_000);

test("a view taken down while drawing decodes nothing more and lets go of every picture drawn", async () => {
  const { page, errors } = await openStage();
  const { decodes, canvasPixels } = await page.evaluate(() => window.stageTest.takeDownWhileDrawing("/fixture/large-pictures.vask", 2));
  // The picture being decoded as the view went down may still finish; none is started after it.
  expect(decodes).toBeLessThanOrEqual(3);
  expect(canvasPixels).toBe(0);
  expect(errors).toEqual([]);
  await page.close();
}, 240_000);
