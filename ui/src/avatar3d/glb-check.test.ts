import { describe, expect, test } from "vitest";
import { BUILTIN_MODELS, buildBuiltinModel } from "../design-build/builtin-models";
import { EVERY_OPTION } from "../design-build/edge-designs.fixture";
import { buildDesign } from "../design-build/kit";
import { encodePicture } from "../package/__fixtures__/pictures";
import { appendView, glb, readGlb, withPictures, writeVrm } from "./__fixtures__/vrm-writer";
import { GLB_TOTALS, glbProblem, glbTotals, type GlbTotals } from "./glb-check";

// Building every model, or starting ImageMagick, takes seconds on a loaded machine.
const SLOW_WORK = 60_000;

describe("what a GLB file may ask of the loader", () => {
  test(
    "the built-in characters and every option of the designer kit stay within a tenth of each total",
    () => {
      const models = [...BUILTIN_MODELS.map(buildBuiltinModel), ...EVERY_OPTION.map((design) => buildDesign(design, "Kit").bytes)];
      for (const bytes of models) {
        const totals = glbTotals(bytes) as GlbTotals;
        for (const key of Object.keys(GLB_TOTALS) as (keyof typeof GLB_TOTALS)[])
          expect(totals[key], key).toBeLessThanOrEqual(GLB_TOTALS[key] / 10);
      }
    },
    SLOW_WORK,
  );

  test("pictures count the pixels their headers declare; a format no header tells us is refused", () => {
    const pictures = (...made: Uint8Array[]) => {
      const { json, body } = readGlb(writeVrm());
      return glb(json, withPictures(json, body, made));
    };
    const three = pictures(encodePicture("png", 3, 2), encodePicture("jpeg", 5, 7), encodePicture("webp-lossy", 11, 1));
    expect(glbProblem(three)).toBeUndefined();
    expect((glbTotals(three) as GlbTotals).texturePixels).toBe(6 + 35 + 11);
    expect(glbProblem(pictures(encodePicture("gif", 2, 2)))).toBe("a picture is not a PNG, JPEG or WebP picture");
  }, SLOW_WORK);

  test("a sparse accessor inside its buffer views loads, and what it copies counts", () => {
    const { json, body } = readGlb(writeVrm());
    const indices = appendView(json, body, Uint8Array.of(3, 0, 0, 0));
    const values = appendView(json, indices.body, new Uint8Array(new Float32Array([0, 2, 0]).buffer));
    const accessors = json.accessors as Record<string, unknown>[];
    const positions = accessors.find((a) => a.type === "VEC3" && a.min) as Record<string, unknown>;
    positions.sparse = { count: 1, indices: { bufferView: indices.view, componentType: 5121 }, values: { bufferView: values.view } };
    const bytes = glb(json, values.body);
    expect(glbProblem(bytes)).toBeUndefined();
    expect((glbTotals(bytes) as GlbTotals).allocatedBytes).toBe((positions.count as number) * 12);

    positions.sparse = { count: 2, indices: { bufferView: indices.view, componentType: 5121 }, values: { bufferView: values.view } };
    expect(glbProblem(glb(json, values.body))).toBe("a sparse accessor reads past its buffer view");
  });
});
