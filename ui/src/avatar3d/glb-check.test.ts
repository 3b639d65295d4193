import { describe, expect, test } from "vitest";
import { BUILTIN_MODELS, buildBuiltinModel } from "../design-build/builtin-models";
import { EVERY_OPTION } from "../design-build/edge-designs.fixture";
import { buildDesign } from "../design-build/kit";
import { encodePicture } from "../package/__fixtures__/pictures";
import { HEAVY, ORDINARY, writeExportedModel } from "./__fixtures__/exported-model";
import { addChildren, nodeNamed, primitiveOf, progressiveJpeg, withEmptyScans } from "./__fixtures__/hostile-models";
import { appendView, glb, readGlb, withPictures, writeVrm } from "./__fixtures__/vrm-writer";
import { glbRefusal } from "./__fixtures__/glb-refusal";
import { GLB_TOTALS, glbTotals, type GlbTotals } from "./glb-check";
import { jpegScans, MAX_JPEG_SCANS } from "./jpeg-scans";

// Building every model, or starting ImageMagick, takes seconds on a loaded machine.
const SLOW_WORK = 60_000;

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

/** The fixture model with its document (and binary chunk, through `data`) changed by `change`. */
function changed(change: (json: Json, data: DataView) => void): Uint8Array {
  const { json, body } = readGlb(writeVrm({ expressions: ["happy"] }));
  change(json, new DataView(body.buffer, body.byteOffset, body.byteLength));
  return glb(json, body);
}

/** The byte offset in the binary chunk of an accessor's first value. */
const firstValue = (json: Json, accessor: number) => (json.bufferViews[json.accessors[accessor].bufferView].byteOffset ?? 0) + (json.accessors[accessor].byteOffset ?? 0);

/** The fixture model with a number of the JSON text (the only `12345.5` in it) written as 1e400, which reads as infinity. */
function withHugeNumber(place: (json: Json, mark: number) => void): Uint8Array {
  const bytes = changed((json) => place(json, 12345.5));
  const text = new TextDecoder().decode(bytes.subarray(20, 20 + new DataView(bytes.buffer).getUint32(12, true)));
  bytes.set(new TextEncoder().encode("1e400  "), 20 + text.indexOf("12345.5"));
  return bytes;
}

/** The JPEG picture with `bytes` put right after its frame header. */
function afterFrameHeader(jpeg: Uint8Array, bytes: number[]): Uint8Array {
  let at = 2;
  while (jpeg[at + 1] !== 0xc0 && jpeg[at + 1] !== 0xc2) at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
  const end = at + 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
  return Uint8Array.from([...jpeg.subarray(0, end), ...bytes, ...jpeg.subarray(end)]);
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
      for (const version of ["1.0", "0.x"] as const) expect(glbRefusal(writeExportedModel({ ...shape, version })), `${shape.body} ${version}`).toBeUndefined();
    const pictured = glbTotals(writeExportedModel({ ...ORDINARY, pictures: 12, pictureSize: 4096 })) as GlbTotals;
    expect(pictured.texturePixels).toBe(12 * 4096 * 4096);
    expect(glbRefusal(writeExportedModel({ ...ORDINARY, pictures: 13, pictureSize: 4096 }))).toBe(`texturePixels ${13 * 4096 * 4096} is above ${12 * 4096 * 4096}`);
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
      ["glTF 1.0", changed((json) => (json.asset.version = "1.0")), "the glTF version is not 2 or later"],
      ["Draco listed as used, not required", changed((json) => json.extensionsUsed.push("KHR_draco_mesh_compression")), "the file uses KHR_draco_mesh_compression"],
      ["a primitive compressed with Draco, the extension not listed", changed((json) => {
        primitiveOf(json, "Face").extensions = { KHR_draco_mesh_compression: { bufferView: 0, attributes: {} } };
      }), "a primitive is compressed with KHR_draco_mesh_compression"],
      ["meshopt required", changed((json) => (json.extensionsRequired = ["KHR_meshopt_compression"])), "the file requires KHR_meshopt_compression"],
      ["Basis Universal pictures required", changed((json) => (json.extensionsRequired = ["KHR_texture_basisu"])), "the file requires KHR_texture_basisu"],
      ["a meshopt buffer view naming no buffer", changed((json) => (json.bufferViews[0].extensions = { EXT_meshopt_compression: { buffer: 1 } })), "a compressed buffer view names no buffer"],
      ["a node translated by two numbers", changed((json) => (json.nodes[nodeNamed(json, "J_head")].translation = [0, 1])), "a node's translation is not a list of 3 numbers"],
      ["positions whose bounds are null", changed((json) => (json.accessors[primitiveOf(json, "Face").attributes.POSITION].max = null)), "an accessor's max is not a list of 3 numbers"],
      ["a primitive drawn in mode 7", changed((json) => (primitiveOf(json, "Face").mode = 7)), "a primitive's mode is not one the loader draws"],
      ["a mesh named by something other than text", changed((json) => (json.meshes[0].name = true)), "a mesh's name is not text"],
      ["a mesh without primitives", changed((json) => delete json.meshes.find((m: Json) => m.name === "Face").primitives), "a mesh has no primitives"],
    ];
    for (const [what, bytes, reason] of cases) expect(glbRefusal(bytes), what).toBe(reason);
  });

  test("numbers a double cannot hold, and binary positions, weights and matrices that are not finite, are refused", () => {
    const NOT_FINITE = "a number is too large";
    const cases: [string, Uint8Array, string | undefined][] = [
      ["the hips scaled by 1e400", withHugeNumber((json, mark) => (json.nodes[nodeNamed(json, "J_hips")].scale = [mark, 1, 1])), NOT_FINITE],
      ["the head turned by 1e400", withHugeNumber((json, mark) => (json.nodes[nodeNamed(json, "J_head")].rotation = [0, 0, mark, 1])), NOT_FINITE],
      ["a node moved by 1e400", withHugeNumber((json, mark) => (json.nodes[nodeNamed(json, "J_head")].translation = [mark, 0, 0])), NOT_FINITE],
      ["a node's matrix", withHugeNumber((json, mark) => (json.nodes[nodeNamed(json, "Face")].matrix = [mark, ...Array(15).fill(0)])), NOT_FINITE],
      ["a mesh's morph weights", withHugeNumber((json, mark) => (json.meshes.find((m: Json) => m.name === "Face").weights[0] = mark)), NOT_FINITE],
      ["a material's colour", withHugeNumber((json, mark) => (json.materials[0].pbrMetallicRoughness.baseColorFactor[0] = mark)), NOT_FINITE],
      ["1e400 in extras, which nothing reads", withHugeNumber((json, mark) => (json.nodes[0].extras = { note: mark })), undefined],
      ["a vertex position not a number", changed((json, data) => data.setFloat32(firstValue(json, primitiveOf(json, "Face").attributes.POSITION), NaN, true)), "a vertex position holds a value that is not a finite number"],
      ["a morph target moving a vertex to infinity", changed((json, data) => data.setFloat32(firstValue(json, primitiveOf(json, "Face").targets[0].POSITION), Infinity, true)), "a vertex position holds a value that is not a finite number"],
      ["a skin weight not a number", changed((json, data) => data.setFloat32(firstValue(json, primitiveOf(json, "Body").attributes.WEIGHTS_0), NaN, true)), "skin weights holds a value that is not a finite number"],
      ["an inverse bind matrix of infinity", changed((json, data) => data.setFloat32(firstValue(json, json.skins[0].inverseBindMatrices), -Infinity, true)), "a skin's matrices holds a value that is not a finite number"],
    ];
    for (const [what, bytes, reason] of cases) {
      expect(glbRefusal(bytes), what).toBe(reason);
      // The same file a byte into a larger buffer, where its floats cannot be read in place.
      const shifted = new Uint8Array(bytes.length + 1);
      shifted.set(bytes, 1);
      expect(glbRefusal(shifted.subarray(1)), `${what}, unaligned`).toBe(reason);
    }
  });

  test("textures name the picture the loader reads for them, and materials name their textures", () => {
    const picture = encodePicture("png", 2, 2);
    const textured = (change: (json: Json) => void) => {
      const { json, body } = readGlb(writeVrm());
      const withThem = withPictures(json, body, [picture]);
      change(json);
      return glb(json, withThem);
    };
    const cases: [string, Uint8Array, string | undefined][] = [
      ["a texture with its picture", textured(() => {}), undefined],
      ["a texture without a picture", textured((json) => delete json.textures[0].source), "a texture's picture names nothing"],
      ["a texture whose WebP picture names nothing", textured((json) => (json.textures[0].extensions = { EXT_texture_webp: {} })), "a texture's picture names nothing"],
      ["a texture with a WebP picture only", textured((json) => {
        json.textures[0].extensions = { EXT_texture_webp: { source: 0 } };
        delete json.textures[0].source;
      }), undefined],
      ["a material's texture without an index", textured((json) => delete json.materials[0].pbrMetallicRoughness.baseColorTexture.index), "a material's texture names nothing"],
      ["a toon texture that is not an object", textured((json) => (json.materials[0].extensions = { VRMC_materials_mtoon: { specVersion: "1.0", shadeMultiplyTexture: 3 } })), "a material's texture names nothing"],
      ["a clearcoat texture that names nothing", textured((json) => (json.materials[0].extensions = { KHR_materials_clearcoat: { clearcoatTexture: { index: 5 } } })), "a material's texture names nothing"],
      // The loader passes extras and extensions it does not know on unread.
      ["extras under a key ending in texture", textured((json) => (json.materials[0].extras = { lightmapTexture: "x", baked: { detailTexture: 7 } })), undefined],
      ["an unknown extension's texture", textured((json) => (json.materials[0].extensions = { ACME_lightmap: { lightmapTexture: { index: 9 } } })), undefined],
    ];
    for (const [what, bytes, reason] of cases) expect(glbRefusal(bytes), what).toBe(reason);
  }, SLOW_WORK);

  test("an instanced mesh counts what it draws every frame and the matrices the loader keeps", () => {
    const instanced = (attributes: (json: Json) => Json, mode?: number) =>
      changed((json) => {
        const face = json.nodes[nodeNamed(json, "Face")];
        face.extensions = { EXT_mesh_gpu_instancing: { attributes: attributes(json) } };
        if (mode !== undefined) primitiveOf(json, "Face").mode = mode;
      });
    const zeros = (json: Json, count: number, type = "VEC3") => json.accessors.push({ componentType: 5126, type, count }) - 1;
    const plain = glbTotals(changed(() => {})) as GlbTotals;
    const tenTimes = glbTotals(instanced((json) => ({ TRANSLATION: zeros(json, 10), SCALE: zeros(json, 10) }))) as GlbTotals;
    const { json } = readGlb(writeVrm({ expressions: ["happy"] }));
    const faceIndices = (json as Json).accessors[primitiveOf(json as Json, "Face").indices].count;
    expect(tenTimes.indices - plain.indices).toBe(9 * faceIndices);
    expect(tenTimes.allocatedBytes - plain.allocatedBytes).toBe(10 * 64 + 2 * 10 * 12);
    // Points are not instanced by the loader: drawn once.
    expect((glbTotals(instanced((json) => ({ TRANSLATION: zeros(json, 10) }), 0)) as GlbTotals).indices).toBe(plain.indices);
    expect(glbRefusal(instanced((json) => ({ TRANSLATION: zeros(json, 10), ROTATION: zeros(json, 9, "VEC4") })))).toBe("instance attributes of different counts");
    expect(glbRefusal(instanced((json) => ({ TRANSLATION: zeros(json, 1_000_000) })))).toMatch(/^indices \d+ is above/);
  });

  test("JPEG pictures may hold as many scans as encoders write, and no more", () => {
    const jpegModel = (picture: Uint8Array) => {
      const { json, body } = readGlb(writeVrm()) as { json: Json; body: Uint8Array };
      const withIt = withPictures(json, body, [picture]);
      json.images[0].mimeType = "image/jpeg";
      return glb(json, withIt);
    };
    // libjpeg's progressive script: 6 scans for grey, 10 for colour, 2 + 4 per component for CMYK.
    const written = (["Gray", "sRGB", "CMYK"] as const).map((space) => progressiveJpeg(64, space));
    expect(written.map((picture) => jpegScans(picture))).toEqual([6, 10, 18]);
    for (const picture of written) expect(glbRefusal(jpegModel(picture))).toBeUndefined();
    expect(glbRefusal(jpegModel(withEmptyScans(written[1], MAX_JPEG_SCANS - 10)))).toBeUndefined();
    expect(glbRefusal(jpegModel(withEmptyScans(written[1], MAX_JPEG_SCANS - 9)))).toBe(`a JPEG picture has more than ${MAX_JPEG_SCANS} scans`);
    // The decoder skips stray bytes before a marker, and so does the count; a length it cannot follow is refused.
    const tooMany = withEmptyScans(written[1], MAX_JPEG_SCANS - 9);
    expect(jpegScans(afterFrameHeader(tooMany, [0x00, 0x12]))).toBe(MAX_JPEG_SCANS + 1);
    expect(glbRefusal(jpegModel(afterFrameHeader(tooMany, [0x00])))).toBe(`a JPEG picture has more than ${MAX_JPEG_SCANS} scans`);
    expect(glbRefusal(jpegModel(afterFrameHeader(written[1], [0xff, 0xfe, 0x00, 0x01])))).toBe("a JPEG picture's segments cannot be followed");
    expect(jpegScans(encodePicture("png", 3, 2))).toBe(0);
  }, SLOW_WORK);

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
    expect(glbRefusal(three)).toBeUndefined();
    expect((glbTotals(three) as GlbTotals).texturePixels).toBe(6 + 35 + 11);
    expect(glbRefusal(pictures([encodePicture("gif", 2, 2)]))).toBe("a picture is not a PNG, JPEG or WebP picture");
  }, SLOW_WORK);

  test("a sparse accessor inside its buffer views loads, and what it copies counts", () => {
    const { json, body } = readGlb(writeVrm());
    const indices = appendView(json, body, Uint8Array.of(3, 0, 0, 0));
    const values = appendView(json, indices.body, new Uint8Array(new Float32Array([0, 2, 0]).buffer));
    const accessors = json.accessors as Record<string, unknown>[];
    const positions = accessors.find((a) => a.type === "VEC3" && a.min) as Record<string, unknown>;
    positions.sparse = { count: 1, indices: { bufferView: indices.view, componentType: 5121 }, values: { bufferView: values.view } };
    const bytes = glb(json, values.body);
    expect(glbRefusal(bytes)).toBeUndefined();
    expect((glbTotals(bytes) as GlbTotals).allocatedBytes).toBe((positions.count as number) * 12);

    positions.sparse = { count: 2, indices: { bufferView: indices.view, componentType: 5121 }, values: { bufferView: values.view } };
    expect(glbRefusal(glb(json, values.body))).toBe("a sparse accessor reads past its buffer view");
  });
});
