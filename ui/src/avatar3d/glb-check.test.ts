import { describe, expect, test } from "vitest";
import { BUILTIN_MODELS, buildBuiltinModel } from "../design-build/builtin-models";
import { EVERY_OPTION } from "../design-build/edge-designs.fixture";
import { buildDesign } from "../design-build/kit";
import { encodePicture } from "../package/__fixtures__/pictures";
import { HEAVY, ORDINARY, writeExportedModel } from "./__fixtures__/exported-model";
import { addChildren, nodeNamed, primitiveOf } from "./__fixtures__/hostile-models";
import { appendView, glb, readGlb, withPictures, writeVrm } from "./__fixtures__/vrm-writer";
import { GLB_TOTALS, glbProblem, glbTotals, type GlbTotals } from "./glb-check";

// Building every model, or starting ImageMagick, takes seconds on a loaded machine.
const SLOW_WORK = 60_000;

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

/** The fixture model with its document changed by `change`. */
function changed(change: (json: Json) => void): Uint8Array {
  const { json, body } = readGlb(writeVrm({ expressions: ["happy"] }));
  change(json);
  return glb(json, body);
}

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

  test("exported models pass: ordinary ones, heavy ones, and twelve pictures of 4096 × 4096", () => {
    for (const shape of [ORDINARY, HEAVY])
      for (const version of ["1.0", "0.x"] as const) expect(glbProblem(writeExportedModel({ ...shape, version })), `${shape.body} ${version}`).toBeUndefined();
    const pictured = glbTotals(writeExportedModel({ ...ORDINARY, pictures: 12, pictureSize: 4096 })) as GlbTotals;
    expect(pictured.texturePixels).toBe(12 * 4096 * 4096);
    expect(glbProblem(writeExportedModel({ ...ORDINARY, pictures: 13, pictureSize: 4096 }))).toBe(`texturePixels ${13 * 4096 * 4096} is above ${12 * 4096 * 4096}`);
  }, SLOW_WORK);

  test("what the loader would follow astray is refused, each with its reason", () => {
    const cases: [string, Uint8Array, string][] = [
      ["no scene", changed((json) => void (delete json.scenes, delete json.scene)), "no scene"],
      ["a scene listing a node that has a parent", changed((json) => json.scenes[0].nodes.push(nodeNamed(json, "J_head"))), "a scene lists a node that has a parent"],
      ["skin weights sharing their buffer view with the joints", changed((json) => {
        const body = primitiveOf(json, "Body");
        json.accessors[body.attributes.JOINTS_0].bufferView = json.accessors[body.attributes.WEIGHTS_0].bufferView;
      }), "skin weights share a buffer view with other data"],
      ["an expression binding a node without a mesh", changed((json) => {
        json.extensions.VRMC_vrm.expressions.preset.happy.morphTargetBinds[0].node = nodeNamed(json, "J_head");
      }), "an expression binds a node without a mesh"],
      ["a material colour bind without a colour", changed((json) => {
        json.extensions.VRMC_vrm.expressions.preset.happy.materialColorBinds = [{ material: 0, type: "color" }];
      }), "a material colour bind's value is not a list of 3 numbers"],
      ["an attribute shorter than the positions", changed((json) => {
        const face = primitiveOf(json, "Face");
        face.attributes.TEXCOORD_0 = face.indices;
      }), "attribute TEXCOORD_0 has not as many elements as the positions"],
      ["a skin's matrices fewer than its joints", changed((json) => void (json.accessors[json.skins[0].inverseBindMatrices].count = 1)), "a skin's matrices do not cover its joints"],
      ["a node tree deeper than the limit, its nodes listed from the root down", changed((json) => {
        for (let parent = nodeNamed(json, "J_head"), i = 0; i < GLB_TOTALS.nodeDepth; i++) [parent] = addChildren(json, parent, [{ name: `Chain ${i}` }]);
      }), "the node tree is too deep"],
    ];
    for (const [what, bytes, reason] of cases) expect(glbProblem(bytes), what).toBe(reason);
  });

  test("the pictures materials show count the pixels their headers declare; a format no header tells us is refused", () => {
    const pictures = (made: Uint8Array[], shown: (material: Json) => void = () => {}) => {
      const { json, body } = readGlb(writeVrm());
      const withThem = withPictures(json, body, made);
      shown((json.materials as Json[])[0]);
      return glb(json, withThem);
    };
    const made = [encodePicture("png", 3, 2), encodePicture("jpeg", 5, 7), encodePicture("webp-lossy", 11, 1)];
    // The first is the base colour; the others are decoded only once a material shows them.
    expect((glbTotals(pictures(made)) as GlbTotals).texturePixels).toBe(6);
    const three = pictures(made, (material) => Object.assign(material, { normalTexture: { index: 1 }, emissiveTexture: { index: 2 } }));
    expect(glbProblem(three)).toBeUndefined();
    expect((glbTotals(three) as GlbTotals).texturePixels).toBe(6 + 35 + 11);
    expect(glbProblem(pictures([encodePicture("gif", 2, 2)]))).toBe("a picture is not a PNG, JPEG or WebP picture");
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
