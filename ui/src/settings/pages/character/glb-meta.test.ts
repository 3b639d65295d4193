import { describe, expect, test } from "vitest";
import { glb, vrm0, vrm1 } from "./__fixtures__/glb";
import { readGlbDocument } from "../../../avatar3d/glb-check";
import { readDesignFromGlb, vrmImportId, vrmMetaOf } from "./glb-meta";

/** 32-bit FNV-1a written out with BigInt, as an independent check of the id's hash. */
function referenceHash(bytes: Uint8Array): string {
  const prime = 16777619n;
  const mask = 0xffffffffn;
  let h = 2166136261n;
  for (const b of bytes) h = ((h ^ BigInt(b)) * prime) & mask;
  h = ((h ^ (BigInt(bytes.length) & mask)) * prime) & mask;
  return h.toString(16).padStart(8, "0");
}

describe("VRM meta", () => {
  test("VRM 1.0 and 0.x meta; VRM 1.0 wins when a file carries both", () => {
    const cases: [string, Uint8Array, object][] = [
      ["1.0, personal use only", vrm1({ name: "  Aiko ", authors: ["Mai", "Lan"], commercialUsage: "personalNonProfit" }), { name: "Aiko", author: "Mai", commercialUse: false }],
      ["1.0, corporation", vrm1({ name: "B", authors: "not a list", commercialUsage: "corporation" }), { name: "B", author: "", commercialUse: true }],
      ["1.0, profit", vrm1({ commercialUsage: "personalProfit" }), { name: "", author: "", commercialUse: true }],
      ["1.0, silent", vrm1({ name: 5 }), { name: "", author: "", commercialUse: null }],
      ["0.x, disallowed", vrm0({ title: "Old", author: "Ken", commercialUssageName: "Disallow" }), { name: "Old", author: "Ken", commercialUse: false }],
      ["0.x, allowed", vrm0({ title: "x".repeat(80), commercialUssageName: "Allow" }), { name: "x".repeat(60), author: "", commercialUse: true }],
      [
        "both",
        vrm1({ name: "New", commercialUsage: "corporation" }, { extensions: { VRMC_vrm: { meta: { name: "New", commercialUsage: "corporation" } }, VRM: { meta: { title: "Old" } } } }),
        { name: "New", author: "", commercialUse: true },
      ],
    ];
    for (const [what, bytes, meta] of cases) expect(vrmMetaOf(readGlbDocument(bytes).doc), what).toEqual(meta);
  });

  test("anything but a readable GLB carries no design", () => {
    const plainGltf = glb({ asset: { version: "2.0" } });
    const tooLong = glb({ extensions: { VRM: { meta: {} } } }, { jsonLength: 32 * 1024 * 1024 + 4 });
    const pastEnd = glb({ extensions: { VRM: { meta: {} } } }, { jsonLength: 4096 });
    const badUtf8 = glb(null, { rawJson: new Uint8Array([0x7b, 0xff, 0x7d]) });
    let deep: unknown = { title: "deep" };
    for (let i = 0; i < 70; i++) deep = { a: deep };
    const tooDeep = glb({ extensions: { VRM: { meta: { title: "x" } } }, extras: deep });
    const binChunkFirst = glb({ extensions: { VRM: { meta: {} } } });
    new DataView(binChunkFirst.buffer).setUint32(16, 0x004e4942, true);
    for (const bytes of [plainGltf, tooLong, pastEnd, badUtf8, tooDeep, binChunkFirst, new Uint8Array(19), new TextEncoder().encode("PK not a glb at all")])
      expect(readDesignFromGlb(bytes)).toBeNull();
  });

  test("the design a designed character carries", () => {
    const design = { name: "Pip", ears: "cat" };
    expect(readDesignFromGlb(glb({ extras: { vask: { design } } }))).toEqual(design);
    expect(readDesignFromGlb(glb({ extras: { vask: { design: "no" } } }))).toBeNull();
    expect(readDesignFromGlb(glb({ extras: { vask: {} } }))).toBeNull();
  });
});

describe("import id of a VRM model", () => {
  test("slug of the name and the file's hash", () => {
    const bytes = vrm1({ name: "A" });
    const hash = referenceHash(bytes);
    const cases: [string, string][] = [
      ["Hero", `vrm.hero-${hash}`],
      ["Cô Bé Đỏ", `vrm.co-be-o-${hash}`],
      ["  --Ünïcödé!!  ", `vrm.unicode-${hash}`],
      ["日本", `vrm.model-${hash}`],
      ["a".repeat(40), `vrm.${"a".repeat(32)}-${hash}`],
    ];
    for (const [name, id] of cases) expect(vrmImportId(name, bytes), name).toBe(id);
    expect(referenceHash(new Uint8Array(0))).toBe(vrmImportId("x", new Uint8Array(0)).slice(-8));
  });

  test("the same file and name give the same id; another name or another file a different one", () => {
    const bytes = vrm1({ name: "A" });
    const other = vrm1({ name: "B" });
    expect(vrmImportId("Hero", bytes)).toBe(vrmImportId("Hero", bytes.slice()));
    expect(vrmImportId("Hero", bytes)).not.toBe(vrmImportId("Villain", bytes));
    expect(vrmImportId("Hero", bytes)).not.toBe(vrmImportId("Hero", other));
    for (const id of [vrmImportId("Hero", bytes), vrmImportId("", bytes)]) expect(id).toMatch(/^[a-z0-9][a-z0-9.-]{2,63}$/);
  });
});
