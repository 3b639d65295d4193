import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setLanguage } from "../../../i18n/i18n";
import { files, json, manifest } from "../../../package/__fixtures__/documents";
import { zipFiles } from "../../../package/__fixtures__/zip-tool";
import { UNREADABLE } from "../../../avatar3d/glb-check";
import { readGlb, glb as packGlb, withChunk, writeVrm } from "../../../avatar3d/__fixtures__/vrm-writer";
import { glb, vrm0, vrm1 } from "./__fixtures__/glb";
import { NOT_VRM, vrmImportId } from "./glb-meta";
import { importErrorText, prepareImport } from "./import-file";
import { nameFromFile, prepareModelImport } from "./model-import";
import { InlineModelCheckWorker } from "./__fixtures__/inline-worker";

beforeEach(() => vi.stubGlobal("Worker", InlineModelCheckWorker));
afterEach(() => {
  setLanguage("en");
  vi.unstubAllGlobals();
});

/** A picked file as the page gets it. */
const picked = (name: string, bytes: Uint8Array) => ({ name, arrayBuffer: async () => bytes.slice().buffer });
const nameOf = async (name: string, bytes: Uint8Array) => (await prepareImport(picked(name, bytes))).prepared.name;

describe("preparing a picked file for import", () => {
  test("a VRM model is named from its meta, else from the file name", () => {
    const named = vrm1({ name: "Aiko", commercialUsage: "personalNonProfit" });
    expect(prepareModelImport("whatever.vrm", named)).toEqual({ id: vrmImportId("Aiko", named), name: "Aiko", nonCommercial: true });
    const unnamed = vrm0({ commercialUssageName: "Allow" });
    const cases: [string, string][] = [
      ["Hero.VRM", "Hero"],
      [".vrm", "3D character"],
      ["model.vrm.vrm", "model.vrm"],
      ["plain", "plain"],
      [`${"n".repeat(70)}.vrm`, "n".repeat(60)],
    ];
    for (const [file, name] of cases) {
      expect(nameFromFile(file)).toBe(name);
      expect(prepareModelImport(file, unnamed)).toEqual({ id: vrmImportId(name, unnamed), name, nonCommercial: false });
    }
  });

  test("a package is checked fully and imported under its manifest's id and name", async () => {
    const packaged = zipFiles(files());
    expect(await prepareImport(picked("cat.vask", packaged))).toEqual({ prepared: { id: "test.cat", name: "Test Cat", nonCommercial: false }, bytes: packaged });
    const broken = files();
    broken.set("manifest.json", json({ ...manifest(), id: "Bad Id" }));
    await expect(prepareImport(picked("cat.vask", zipFiles(broken)))).rejects.toThrow(/^Character package is invalid:\nmanifest\.json/);
    await expect(prepareImport(picked("cat.vask", new TextEncoder().encode("not a zip")))).rejects.toThrow("Character package is damaged or too large.");
    await expect(prepareImport(picked("x.vrm", glb({ asset: { version: "2.0" } })))).rejects.toThrow(NOT_VRM);
  });

  test("a file with no glTF document in JSON is no VRM character to the import, a damaged model's data unreadable", () => {
    const good = writeVrm();
    const cases: [string, Uint8Array, string][] = [
      ["no GLB at all", new TextEncoder().encode("glTF but no more"), NOT_VRM],
      ["JSON that is not JSON", packGlb("{not json", new Uint8Array(0)).slice(), NOT_VRM],
      ["a truncated binary chunk", good.slice(0, good.length - 100), UNREADABLE],
    ];
    for (const [what, bytes, text] of cases) expect(() => prepareModelImport("x.vrm", bytes), what).toThrow(text);
  });

  test("a file is read, and a model checked, in a worker of its own, ended once it has answered", async () => {
    const model = writeVrm();
    const made = InlineModelCheckWorker.made.length;
    expect(await prepareImport(picked("x.vrm", model))).toEqual({ prepared: prepareModelImport("x.vrm", model), bytes: model });
    const lying = model.slice();
    new DataView(lying.buffer).setUint32(8, lying.length + 4, true);
    await expect(prepareImport(picked("x.vrm", lying))).rejects.toThrow(UNREADABLE);
    await expect(prepareImport({ name: "gone.vrm", arrayBuffer: () => Promise.reject(new Error("The file could not be read.")) })).rejects.toThrow("The file could not be read.");
    expect(InlineModelCheckWorker.made.slice(made).map((worker) => worker.terminated)).toEqual([true, true, true]);
  });

  test("a worker that cannot run leaves the reading to the page", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    InlineModelCheckWorker.failing = true;
    try {
      const model = writeVrm();
      expect((await prepareImport(picked("x.vrm", model))).prepared).toEqual(prepareModelImport("x.vrm", model));
      expect((await prepareImport(picked("cat.vask", zipFiles(files())))).prepared.id).toBe("test.cat");
    } finally {
      InlineModelCheckWorker.failing = false;
      logged.mockRestore();
    }
  });

  test("a name holding a lone surrogate (a JSON escape) is read with U+FFFD and can be sent", async () => {
    const packaged = files();
    packaged.set("manifest.json", json({ ...manifest(), name: "Cat \ud800" }));
    const cases: [string, Uint8Array, string][] = [
      ["a VRM 1.0 name", vrm1({ name: "\ud800Aiko" }), "\ufffdAiko"],
      ["a VRM 0.x title", vrm0({ title: "Aiko\udc00" }), "Aiko\ufffd"],
      ["a package's name", zipFiles(packaged), "Cat \ufffd"],
    ];
    for (const [what, bytes, name] of cases) {
      const read = await nameOf("model.vrm", bytes);
      expect(read, what).toBe(name);
      expect(() => encodeURIComponent(read), what).not.toThrow();
    }
  });

  test("a model the stage would refuse is not imported", () => {
    // An accessor of 100,000,000 items without a buffer view; a second JSON chunk naming another model.
    const { json, body } = readGlb(writeVrm());
    const accessors = json.accessors as Record<string, unknown>[];
    delete accessors[0].bufferView;
    accessors[0].count = 100_000_000;
    const renamed = new TextEncoder().encode(JSON.stringify(readGlb(writeVrm({ meta: { name: "Other" } })).json));
    for (const bytes of [packGlb(json, body), withChunk(writeVrm(), "JSON", renamed)]) expect(() => prepareModelImport("x.vrm", bytes)).toThrow(UNREADABLE);
    expect(prepareModelImport("x.vrm", writeVrm()).name).toBe("Fixture");
  });

  test("errors are shown translated; a package's list of faults stays as written", async () => {
    setLanguage("vi");
    const broken = files();
    broken.delete("rig.json");
    const failure = await prepareImport(picked("cat.vask", zipFiles(broken))).catch((error: unknown) => error);
    expect(importErrorText(failure)).toBe("Gói nhân vật không hợp lệ:\nmissing rig.json");
    expect(importErrorText("That file is too large.")).toBe("Tệp đó quá lớn.");
    expect(importErrorText(new Error(NOT_VRM))).toMatch(/^Tệp đó không phải nhân vật VRM/);
  });

  test("a package whose picture the painter refuses at the avatar's scale is refused with its text", async () => {
    const jobs: Uint8Array[] = [];
    const refusing = async (job: Uint8Array): Promise<ArrayBuffer> => {
      jobs.push(job);
      throw "Character package is invalid:\nparts/body.svg takes too long to draw";
    };
    // A 400 × 400 canvas in the window at zoom 2 (920 pixels) on a screen of density 1.5: 3.45 pixels a
    // unit, so the body's 100 × 80 rect is drawn 345 × 276.
    const failure = await prepareImport(picked("cat.vask", zipFiles(files())), { draw: refusing, zoom: 2, pixelRatio: 1.5 }).catch((error: unknown) => error);
    expect(jobs).toHaveLength(1);
    const sizes = new DataView(jobs[0].buffer, jobs[0].length - 12);
    expect([sizes.getUint16(0, true), sizes.getUint16(2, true)]).toEqual([345, 276]);
    expect(importErrorText(failure)).toBe("Character package is invalid:\nparts/body.svg takes too long to draw");
    setLanguage("vi");
    expect(importErrorText(failure)).toBe("Gói nhân vật không hợp lệ:\nparts/body.svg mất quá nhiều thời gian để vẽ");
    // Answered, it is imported: a picture the painter could not read leaves its parts empty, as on the stage.
    const answered = await prepareImport(picked("cat.vask", zipFiles(files())), { draw: async () => Uint8Array.of(1).buffer, zoom: 1, pixelRatio: 1 });
    expect(answered.prepared.id).toBe("test.cat");
  });
});
