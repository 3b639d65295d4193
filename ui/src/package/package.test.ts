import { describe, expect, test } from "vitest";
import { files, fullRig, json, manifest, rig, BODY_SVG } from "./__fixtures__/documents";
import { manyKeysRig, manyPicturesPackage, nestedUsePackage, packageOf } from "./__fixtures__/hostile";
import { declareSize, encodePicture } from "./__fixtures__/pictures";
import { entryMethod, patchCentral, renameEntry, repeatEntry, zipFiles } from "./__fixtures__/zip-tool";
import { INPUT_BOUNDS } from "./limits";
import { isGlb, loadPackage, validatePackage, PackageError } from "./package";
import { unzipStrict, ZipError } from "./zip";

const fileMap = (entries: [string, Uint8Array | string][]) => new Map(entries);
const DAMAGED = "Character package is damaged or too large.";
const TOO_LARGE = "Character package is too large.";
const invalid = (...lines: string[]) => ["Character package is invalid:", ...lines].join("\n");

function load(bytes: Uint8Array): string {
  try {
    const pkg = loadPackage(bytes);
    return `ok ${pkg.manifest.id}`;
  } catch (e) {
    expect(e).toBeInstanceOf(PackageError);
    return (e as Error).message;
  }
}

function withFile(name: string, bytes: Uint8Array | string | null): Map<string, Uint8Array | string> {
  const m: Map<string, Uint8Array | string> = files();
  if (bytes === null) m.delete(name);
  else m.set(name, bytes);
  return m;
}

/** A name's bytes, one per character (for names that are not UTF-8). */
const bytesOf = (name: string) => Uint8Array.from(name, (c) => c.charCodeAt(0));
const svgOf = (body: string) => `<svg xmlns="http://www.w3.org/2000/svg">${body}</svg>`;
/** Arrays around a number, `levels` deep. */
const nest = (levels: number): unknown => {
  let v: unknown = 1;
  for (let i = 0; i < levels; i++) v = [v];
  return v;
};
const rigWith = (change: (r: Record<string, any>) => void) => {
  const r = rig();
  change(r);
  return json(r);
};

describe("loadPackage over real archives", () => {
  const deflated = zipFiles(files(), ["-9"]);
  expect(entryMethod(deflated, "rig.json")).toBe(8);
  const cases: [string, () => Uint8Array, string][] = [
    ["stored entries", () => zipFiles(files(), ["-0"]), "ok test.cat"],
    ["deflated entries", () => deflated, "ok test.cat"],
    [
      "ZIP64 records",
      () => {
        const zip = zipFiles(files(), ["-fz"]);
        expect(Buffer.from(zip).includes(Buffer.from([0x50, 0x4b, 0x06, 0x06]))).toBe(true);
        return zip;
      },
      "ok test.cat",
    ],
    ["directory entries are skipped", () => zipFiles(fileMap([...files(), ["parts/", ""], ["extra/", ""]])), "ok test.cat"],
    [
      "bzip2 compression is not read",
      () => {
        const zip = zipFiles(withFile("rig.json", JSON.stringify(rig(), null, 8)), ["-Z", "bzip2"]);
        expect(entryMethod(zip, "rig.json")).toBe(12);
        return zip;
      },
      DAMAGED,
    ],
    ["not an archive", () => new TextEncoder().encode("hello, this is not a zip file at all"), DAMAGED],
    ["truncated archive", () => deflated.subarray(0, deflated.length - 30), DAMAGED],
    ["entry declares fewer bytes than it holds", () => patchCentral(deflated, "rig.json", "size", (v) => v - 1), DAMAGED],
    ["entry declares more bytes than it holds", () => patchCentral(deflated, "rig.json", "size", (v) => v + 1), DAMAGED],
    ["stored entry with a lying size", () => patchCentral(zipFiles(files(), ["-0"]), "rig.json", "size", (v) => v + 1), DAMAGED],
    ["bad CRC-32", () => patchCentral(deflated, "manifest.json", "crc", (v) => v ^ 1), DAMAGED],
    ["package file over 64 MiB fails before unpacking", () => new Uint8Array(70_000_000), TOO_LARGE],
    [
      "entries declaring over 64 MiB in total",
      () => zipFiles(withFile("zeros.bin", new Uint8Array(70_000_000)), ["-9"]),
      DAMAGED,
    ],
    ["an entry listed twice over one local record", () => repeatEntry(deflated, "parts/body.svg", 1), DAMAGED],
    [
      "a second manifest.json of its own",
      () => renameEntry(zipFiles(withFile("manifest.jsoX", json({ ...manifest(), id: "test.other" }))), "manifest.jsoX", bytesOf("manifest.json")),
      DAMAGED,
    ],
    [
      "two names that decode alike (bytes that are not UTF-8 read as U+FFFD)",
      () => {
        const zip = zipFiles(fileMap([...files(), ["parts/a.svg", BODY_SVG], ["parts/b.svg", BODY_SVG]]));
        return renameEntry(renameEntry(zip, "parts/a.svg", bytesOf("parts/\xfe.svg")), "parts/b.svg", bytesOf("parts/\xff.svg"));
      },
      DAMAGED,
    ],
    ["one picture listed 65,535 times", () => repeatEntry(deflated, "parts/body.svg", 65_535 - 3), DAMAGED],
    [
      "4,096 entries are read",
      () => zipFiles(fileMap([...files(), ...Array.from({ length: 4093 }, (_, i): [string, string] => [`e/${i}`, ""])])),
      "ok test.cat",
    ],
    [
      "4,097 entries are too many",
      () => zipFiles(fileMap([...files(), ...Array.from({ length: 4094 }, (_, i): [string, string] => [`e/${i}`, ""])])),
      DAMAGED,
    ],
    ["only directories", () => zipFiles(fileMap([["parts/", ""], ["more/", ""]])), invalid("missing manifest.json", "missing rig.json")],
    [
      "a 9,000,000-byte rig.json is too large and nothing else is checked",
      () => zipFiles(withFile("rig.json", JSON.stringify(rig()) + " ".repeat(9_000_000))),
      invalid("rig.json is larger than 8388608 bytes"),
    ],
    [
      "a file over the per-file limit is refused by its size without being inflated",
      () => patchCentral(zipFiles(withFile("manifest.json", " ".repeat(20_000_000)), ["-9"]), "manifest.json", "crc", (v) => v ^ 1),
      invalid("manifest.json is larger than 8388608 bytes"),
    ],
    [
      "documents that are not JSON",
      () => zipFiles(fileMap([...withFile("manifest.json", "{"), ["rig.json", new Uint8Array([0x7b, 0xff, 0x7d])]])),
      invalid("manifest.json is not valid JSON", "rig.json is not valid JSON"),
    ],
    [
      "schema messages carry the document's name",
      () =>
        zipFiles(
          fileMap([
            ...withFile("manifest.json", json({ ...manifest(), formatVersion: 2, version: "1.0" })),
            ["rig.json", rigWith((r) => (r.ik[0].bend = 0.5))],
          ]),
        ),
      invalid(
        "manifest.json: formatVersion: Invalid input: expected 1",
        "manifest.json: version: expected semver x.y.z",
        "rig.json: ik.0.bend: Invalid input",
      ),
    ],
    [
      "at most 8 messages are shown",
      () =>
        zipFiles(
          withFile(
            "rig.json",
            rigWith((r) => (r.bindings = Array.from({ length: 12 }, (_, i) => ({ param: `p${i}`, target: { bone: "root", prop: "x" }, curve: [[0, 0]] })))),
          ),
        ),
      invalid(...Array.from({ length: 8 }, (_, i) => `rig.json: binding uses unknown param "p${i}"`)),
    ],
    [
      "missing image and wrong image kind",
      () =>
        zipFiles(
          fileMap([
            ...withFile("rig.json", rigWith((r) => ((r.parts[1].image = "parts/arm.svg"), (r.parts[2].image = "parts/arm.gif")))),
            ["parts/arm.gif", "GIF89a"],
          ]),
        ),
      invalid('part "upper": missing image parts/arm.svg', 'part "lower": parts/arm.gif is not an svg, png or webp'),
    ],
    [
      "unsafe SVG, also behind a capitalised extension, once per part",
      () =>
        zipFiles(
          fileMap([
            ...withFile("rig.json", rigWith((r) => r.parts.forEach((p: any) => (p.image = "parts/EVIL.SVG")))),
            ["parts/EVIL.SVG", svgOf("<script>alert(1)</script>")],
          ]),
        ),
      invalid("parts/EVIL.SVG contains <script>"),
    ],
    [
      "PNG and WebP images get no content test beyond their declared size",
      () =>
        zipFiles(
          fileMap([
            ...withFile("rig.json", rigWith((r) => ((r.parts[0].image = "a.png"), (r.parts[1].image = "b.webp")))),
            ["a.png", Buffer.concat([encodePicture("png", 2, 2), Buffer.from("<script>")])],
            ["b.webp", Buffer.concat([encodePicture("webp-lossy", 2, 2), Buffer.from("<script>")])],
          ]),
        ),
      "ok test.cat",
    ],
    [
      "documents nested millions deep are refused before they are parsed",
      () =>
        zipFiles(
          fileMap([
            ...withFile("manifest.json", "[".repeat(4_000_000) + "]".repeat(4_000_000)),
            ["rig.json", "{\"a\":".repeat(1_000_000) + "1" + "}".repeat(1_000_000)],
          ]),
          ["-9"],
        ),
      invalid("manifest.json is nested deeper than 64 levels", "rig.json is nested deeper than 64 levels"),
    ],
    ["a rig.json nested 64 deep is read", () => zipFiles(withFile("rig.json", rigWith((r) => (r.extra = nest(63))))), "ok test.cat"],
    [
      "a rig.json nested 65 deep is not",
      () => zipFiles(withFile("rig.json", rigWith((r) => (r.extra = nest(64))))),
      invalid("rig.json is nested deeper than 64 levels"),
    ],
  ];
  // Building the large archives with zip takes a few seconds on a busy machine.
  test.each(cases)("%s", (_, make, expected) => {
    expect(load(make())).toBe(expected);
  }, 60_000);

  test("a loaded package has defaults filled in, unknown keys dropped and every file", () => {
    const bytes = zipFiles(fileMap([...withFile("manifest.json", json({ ...manifest(), extra: 1 })), ["notes.txt", "x"]]));
    const pkg = loadPackage(bytes);
    expect(pkg.manifest).toEqual({ ...manifest(), description: "", license: "All rights reserved", tags: [] });
    expect(pkg.rig.parts[0]).toMatchObject({ mesh: [1, 1], opacity: 1 });
    expect(pkg.rig.bindings).toEqual([]);
    expect([...pkg.files.keys()].sort()).toEqual(["manifest.json", "notes.txt", "parts/body.svg", "rig.json"]);
    expect(new TextDecoder().decode(pkg.files.get("parts/body.svg"))).toBe(BODY_SVG);
  });
});

describe("what a package will cost is worked out before anything is decoded or built", () => {
  /**
   * The load's outcome and the processor time it took in milliseconds: a busy machine stretches
   * the wall clock, not the work done.
   */
  const timed = (bytes: Uint8Array): [string, number] => {
    const start = process.cpuUsage();
    const outcome = load(bytes);
    const { user, system } = process.cpuUsage(start);
    return [outcome, (user + system) / 1000];
  };

  test.each<[string, () => Uint8Array, string, number]>([
    ["a picture whose uses nest 10 deep, 10 per level", () => nestedUsePackage("test.cat", 10, 10), invalid("parts/body.svg expands to more than 10000 elements"), 1000],
    ["a picture whose uses nest 7 deep", () => nestedUsePackage("test.cat", 7, 10), invalid("parts/body.svg expands to more than 10000 elements"), 1000],
    ["120 distinct PNGs of 4096 × 4096", () => manyPicturesPackage("test.cat", 120, 4096), invalid("pictures together are larger than 67108864 pixels"), 5000],
    [
      "five SVG pictures of 9,000 elements",
      () =>
        packageOf(
          "test.cat",
          (r) => (r.parts = Array.from({ length: 5 }, (_, i) => ({ ...r.parts[0], id: `p${i}`, image: `parts/p${i}.svg` }))),
          Object.fromEntries(Array.from({ length: 5 }, (_, i) => [`parts/p${i}.svg`, new TextEncoder().encode(svgOf("<g/>".repeat(8999)))])),
        ),
      invalid("pictures together expand to more than 40000 elements"),
      1000,
    ],
    ["a rig.json of 530,000 keys in one object", () => zipFiles(withFile("rig.json", manyKeysRig(530_000)), ["-9"]), invalid("rig.json has an object of more than 256 keys"), 1000],
    ["a rig.json of 530,000 keys in objects of 200", () => zipFiles(withFile("rig.json", manyKeysRig(530_000, 200)), ["-9"]), invalid("rig.json has more than 100000 keys"), 1000],
    [
      "a rig.json of 4 million numbers",
      () => zipFiles(withFile("rig.json", json({ ...rig(), notes: new Array(4_000_000).fill(0) })), ["-9"]),
      invalid("rig.json has more than 500000 values"),
      1000,
    ],
  ])("%s: refused", (_, make, expected, withinMs) => {
    const bytes = make();
    // The first load of the run pays for compiling the loader.
    load(bytes);
    const [outcome, ms] = timed(bytes);
    expect(outcome).toBe(expected);
    expect(ms).toBeLessThan(withinMs);
  }, 120_000);

  test("pictures of 4 × 4096 × 4096 pixels together are read", () => {
    const bytes = manyPicturesPackage("test.cat", 4, 4096);
    expect(bytes.length).toBeLessThan(100_000);
    expect(load(bytes)).toBe("ok test.cat");
  }, 60_000);

  test("a rig as full as a valid rig can be is read, within the bounds on its keys and values", () => {
    const text = JSON.stringify(fullRig());
    expect(load(zipFiles(withFile("rig.json", text), ["-9"]))).toBe("ok test.cat");
    const keys = text.split('":').length - 1;
    expect(keys).toBeGreaterThan(INPUT_BOUNDS.documentKeys / 2);
    expect(keys).toBeLessThan(INPUT_BOUNDS.documentKeys);
  }, 60_000);
});

describe("unzipStrict", () => {
  test("stops at the declared total before inflating anything", () => {
    const zip = zipFiles(fileMap([["a.bin", new Uint8Array(1000)], ["b.bin", new Uint8Array(1000)]]), ["-9"]);
    expect(() => unzipStrict(zip, 1999)).toThrow(new ZipError("unpacked size exceeds the limit"));
    expect(unzipStrict(zip, 2000).size).toBe(2);
  });

  // maxTotal also sets how much exact-size inflation may decode; a small one forces the streaming path.
  test.each([
    ["exact-size", 1e9],
    ["streaming", 1000],
  ])("%s inflation refuses an entry that holds more than it declares", (_, maxTotal) => {
    // 8 MB of zeros declared as 10 bytes.
    const zip = patchCentral(zipFiles(new Map([["z.bin", new Uint8Array(8_000_000)]]), ["-9"]), "z.bin", "size", () => 10);
    expect(() => unzipStrict(zip, maxTotal)).toThrow(new ZipError("entry is larger than declared"));
  }, 60_000);

  test.each([
    ["exact-size", 1e9],
    ["streaming", 300_000],
  ])("%s inflation unpacks a sound entry", (_, maxTotal) => {
    const data = new Uint8Array(200_000).map((_, i) => (i * 7919) % 251 ^ (i >> 9));
    const zip = zipFiles(new Map([["d.bin", data]]), ["-6"]);
    expect(entryMethod(zip, "d.bin")).toBe(8);
    expect(unzipStrict(zip, maxTotal).get("d.bin")).toEqual(data);
  }, 60_000);
});

describe("validatePackage", () => {
  describe("PNG and WebP parts are refused past 4096 × 4096 declared pixels, or when their header is unreadable", () => {
    const png = encodePicture("png", 3, 2);
    const lossy = encodePicture("webp-lossy", 3, 2);
    const lossless = encodePicture("webp-lossless", 3, 2);
    const extended = encodePicture("webp-alpha", 3, 2);
    const TOO_MANY = "is larger than 16777216 pixels";
    // [case, path, bytes, the reason after the path, or null when the package loads]
    test.each<[string, string, Uint8Array, string | null]>([
      ["PNG at the limit", "a.png", declareSize(png, 4096, 4096), null],
      ["PNG of 40000 × 40000", "a.png", declareSize(png, 40_000, 40_000), TOO_MANY],
      ["PNG one row past the limit", "a.PNG", declareSize(png, 4096, 4097), TOO_MANY],
      ["lossless WebP at the limit", "a.webp", declareSize(lossless, 16384, 1024), null],
      ["lossless WebP of 16384 × 16384", "a.webp", declareSize(lossless, 16384, 16384), TOO_MANY],
      ["lossy WebP of 4097 × 4096", "a.webp", declareSize(lossy, 4097, 4096), TOO_MANY],
      ["extended WebP of 100000 × 100000", "a.webp", declareSize(extended, 100_000, 100_000), TOO_MANY],
      ["a PNG named .webp", "a.webp", png, "is damaged"],
      ["a WebP named .png", "a.png", lossless, "is damaged"],
      ["text named .png", "a.png", new TextEncoder().encode("<svg/>"), "is damaged"],
      ["a PNG cut inside its header", "a.png", png.subarray(0, 20), "is damaged"],
      ["a PNG declaring no width", "a.png", declareSize(png, 0, 10), "is damaged"],
    ])("%s", (_, path, bytes, reason) => {
      const m = withFile("rig.json", rigWith((r) => (r.parts[1].image = path)));
      m.set(path, bytes);
      const result = validatePackage(m as Map<string, Uint8Array>);
      expect(result.ok ? null : result.messages).toEqual(reason === null ? null : [`${path} ${reason}`]);
    });

    test("one huge picture shared by every part is named once", () => {
      const m = withFile("rig.json", rigWith((r) => r.parts.forEach((p: any) => (p.image = "big.png"))));
      m.set("big.png", declareSize(png, 40_000, 40_000));
      expect(validatePackage(m as Map<string, Uint8Array>)).toEqual({ ok: false, messages: [`big.png ${TOO_MANY}`] });
    });
  });


  test("size checks and document checks both run before stopping", () => {
    const m = files();
    m.set("big.png", new Uint8Array(8_388_609));
    m.delete("rig.json");
    expect(validatePackage(m)).toEqual({ ok: false, messages: ["big.png is larger than 8388608 bytes", "missing rig.json"] });
  });

  test("a document over the size limit is not read", () => {
    const m = files();
    m.set("manifest.json", new TextEncoder().encode(`{${'"k":0,'.repeat(1_500_000)}`));
    expect(validatePackage(m)).toEqual({ ok: false, messages: ["manifest.json is larger than 8388608 bytes"] });
  });

  test("all files together over 64 MiB", () => {
    const m = files();
    for (let i = 0; i < 9; i++) m.set(`f${i}.png`, new Uint8Array(8_000_000));
    const r = validatePackage(m);
    expect(r).toEqual({ ok: false, messages: ["package is too large"] });
  }, 30_000);
});

test.each([
  [12, false],
  [13, true],
])("isGlb: a %i-byte file beginning glTF is a model: %s", (n, expected) => {
  const b = new Uint8Array(n);
  b.set([0x67, 0x6c, 0x54, 0x46]);
  expect(isGlb(b)).toBe(expected);
  expect(isGlb(new Uint8Array(20))).toBe(false);
});
