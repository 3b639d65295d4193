import { describe, expect, test } from "vitest";
import { Box3, Vector3 } from "three";
import { glb, readGlb, withChunk, withPictures, writeVrm } from "./__fixtures__/vrm-writer";
import { makeAvatar, run } from "./__fixtures__/stage";
import { missingBone, NOT_VRM, UNREADABLE } from "./load";

const KIT_EXPRESSIONS = [
  "blink", "blinkLeft", "blinkRight", "aa", "ih", "ou", "ee", "oh", "lookUp", "lookDown", "lookLeft", "lookRight",
  "happy", "angry", "sad", "relaxed", "surprised", "smile", "frown", "browUp", "browDown", "blush",
];

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

/** A fixture model changed by `change`, which edits its document and body or returns other bytes. */
function hostile(change: (json: Json, body: Uint8Array) => Uint8Array | void): Uint8Array {
  const { json, body } = readGlb(writeVrm({ expressions: ["happy", "sad"] }));
  return change(json, body) ?? glb(json, body);
}

const face = (json: Json): Json => json.meshes.find((m: Json) => m.name === "Face").primitives[0];

/** The first bytes of a PNG picture whose header declares width × height. */
function pngHeader(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  return bytes;
}

function nested(depth: number): unknown {
  let v: unknown = 1;
  for (let i = 0; i < depth; i++) v = [v];
  return v;
}

describe("loading a VRM character", () => {
  test("models it cannot show are refused with the reason", async () => {
    const good = writeVrm();
    const deep = writeVrm({ vask: { description: nested(70) } });
    const cases: [string, Uint8Array, string][] = [
      ["plain glTF without the VRM extension", writeVrm({ version: "none" }), NOT_VRM],
      ["bytes that are no GLB file", new TextEncoder().encode("glTF but no more"), UNREADABLE],
      ["a truncated file", good.slice(0, good.length - 100), UNREADABLE],
      ["a header whose length lies", (() => { const b = good.slice(); new DataView(b.buffer).setUint32(8, b.length + 4, true); return b; })(), UNREADABLE],
      ["JSON that is not JSON", glb("{not json", new Uint8Array(0)).slice(), UNREADABLE],
      ["JSON nested deeper than 64 levels", deep, UNREADABLE],
      ["a VRM 1.0 model without hands", writeVrm({ omitBones: ["leftHand", "rightHand"] }), missingBone("leftHand")],
      ["a VRM 0.x model without a head", writeVrm({ version: "0.x", omitBones: ["head", "rightLowerArm"] }), missingBone("head")],
      ["a VRM 1.0 model without its right forearm", writeVrm({ omitBones: ["rightLowerArm"] }), missingBone("rightLowerArm")],
    ];
    for (const [what, bytes, message] of cases) await expect(makeAvatar(bytes), what).rejects.toThrow(message);
    expect(missingBone("leftHand")).toBe('That VRM character has no "leftHand" bone, so it cannot be posed.');
  });

  test("hostile and damaged models are refused as damaged, at once and without taking memory", async () => {
    const cases: [string, Uint8Array][] = [
      ["100,000,000 vertices without a buffer view", hostile((json) => {
        const positions = json.accessors[face(json).attributes.POSITION];
        delete positions.bufferView;
        positions.count = 100_000_000;
      })],
      ["250,000,000 vertices without a buffer view", hostile((json) => {
        const positions = json.accessors[face(json).attributes.POSITION];
        delete positions.bufferView;
        positions.count = 250_000_000;
      })],
      ["an accessor that reads past its buffer view", hostile((json) => void (json.accessors[face(json).attributes.POSITION].count = 1_000_000))],
      ["a buffer view past the binary chunk", hostile((json) => void (json.bufferViews[0].byteLength = 1_000_000_000))],
      ["a second JSON chunk nested 100,000 deep", withChunk(writeVrm(), "JSON", new TextEncoder().encode("[".repeat(100_000)))],
      ["a second JSON chunk naming another model", withChunk(writeVrm(), "JSON", new TextEncoder().encode(JSON.stringify(readGlb(writeVrm({ meta: { name: "Other" } })).json)))],
      ["an index naming vertex 100,000,000", hostile((json, body) => {
        const indices = json.accessors[face(json).indices];
        indices.componentType = 5125;
        indices.count = 18;
        new DataView(body.buffer).setUint32(json.bufferViews[indices.bufferView].byteOffset, 100_000_000, true);
      })],
      ["a primitive without positions", hostile((json) => void delete face(json).attributes.POSITION)],
      ["nodes in a loop", hostile((json) => {
        const faceNode = json.nodes.findIndex((n: Json) => n.name === "Face");
        json.nodes[faceNode].children = [json.nodes.findIndex((n: Json) => n.name === "J_neck")];
      })],
      ["a skinned mesh also shown without its skin", hostile((json) => {
        json.nodes.push({ name: "Copy", mesh: json.nodes.find((n: Json) => n.name === "Body").mesh });
        json.scenes[0].nodes.push(json.nodes.length - 1);
      })],
      ["thirty morph targets of a million vertices in one zeroed accessor", hostile((json) => {
        json.accessors.push({ componentType: 5126, type: "VEC3", count: 1_000_000 });
        const zeroed = json.accessors.length - 1;
        const primitive = face(json);
        delete primitive.indices;
        primitive.attributes.POSITION = zeroed;
        primitive.targets = Array.from({ length: 30 }, () => ({ POSITION: zeroed }));
      })],
      ["2,000 spring joints each tested against 2,000 colliders every frame", hostile((json) => {
        const head = json.nodes.findIndex((n: Json) => n.name === "J_head");
        json.extensionsUsed.push("VRMC_springBone");
        json.extensions.VRMC_springBone = {
          specVersion: "1.0",
          colliders: Array.from({ length: 2000 }, () => ({ node: head, shape: { sphere: { radius: 0.1 } } })),
          colliderGroups: [{ colliders: Array.from({ length: 2000 }, (_, i) => i) }],
          springs: [{ joints: Array.from({ length: 2000 }, () => ({ node: head })), colliderGroups: [0] }],
        };
      })],
      ["a VRM 0.x body moved by 100 spring groups against 1,000 colliders", (() => {
        const { json, body } = readGlb(writeVrm({ version: "0.x" })) as { json: Json; body: Uint8Array };
        const hips = json.nodes.findIndex((n: Json) => n.name === "J_hips");
        json.extensions.VRM.secondaryAnimation = {
          colliderGroups: [{ node: hips, colliders: Array.from({ length: 1000 }, () => ({ offset: { x: 0, y: 0, z: 0 }, radius: 0.1 })) }],
          boneGroups: Array.from({ length: 100 }, () => ({ bones: [hips], colliderGroups: [0], stiffiness: 1, dragForce: 0.4, hitRadius: 0.02 })),
        };
        return glb(json, body);
      })()],
      ["a picture declaring 100,000 × 100,000 pixels", hostile((json, body) => glb(json, withPictures(json, body, [pngHeader(100_000, 100_000)])))],
      ["a picture outside the file", hostile((json) => {
        json.images = [{ uri: "https://example.invalid/fur.png" }];
        json.textures = [{ source: 0 }];
        json.materials[0].pbrMetallicRoughness.baseColorTexture = { index: 0 };
      })],
    ];
    const outcomes = [];
    for (const [what, bytes] of cases) {
      const before = process.memoryUsage().arrayBuffers;
      const start = performance.now();
      const message = await makeAvatar(bytes).then(
        () => "loaded",
        (error: unknown) => (error instanceof Error ? error.message : String(error)),
      );
      const seconds = (performance.now() - start) / 1000;
      const megabytes = (process.memoryUsage().arrayBuffers - before) / 2 ** 20;
      outcomes.push({ what, message, inASecond: seconds < 1, inBoundedMemory: megabytes < 64 });
    }
    expect(outcomes).toEqual(cases.map(([what]) => ({ what, message: UNREADABLE, inASecond: true, inBoundedMemory: true })));
  });

  test("a model without legs, spine or chest still loads and poses", async () => {
    const { avatar } = await makeAvatar(writeVrm({ omitBones: ["leftUpperLeg", "leftLowerLeg", "leftFoot", "spine", "chest"] }));
    avatar.input({ t: "k", code: "KeyA", down: true });
    run(avatar, 0.3);
    expect(avatar.state().character?.name).toBe("Fixture");
  });

  test.each(["1.0", "0.x"] as const)("a VRM %s model faces the viewer and types", async (version) => {
    const { avatar } = await makeAvatar(writeVrm({ version, expressions: KIT_EXPRESSIONS }), { keyboardFacing: "viewer" });
    const world = (name: "head" | "leftHand" | "rightHand" | "leftUpperArm") => avatar.vrm.humanoid.getNormalizedBoneNode(name)!.getWorldPosition(new Vector3());
    // The face lies in front of the head, toward the viewer (+z); the model's right arm on the viewer's left.
    const face = new Box3().setFromObject(avatar.vrm.scene.getObjectByName("Face")!).getCenter(new Vector3());
    expect(face.z).toBeGreaterThan(world("head").z);
    expect(world("leftUpperArm").x).toBeGreaterThan(0);
    expect(avatar.arms.left.out).toBe(-1);

    const desk = avatar.desk.measures;
    const keyX = (code: string) => desk.keys.find((k) => k.code === code)!.x;
    for (const [code, bone] of [["KeyA", "rightHand"], ["KeyS", "rightHand"], ["KeyL", "leftHand"], ["Semicolon", "leftHand"]] as const) {
      avatar.input({ t: "k", code, down: true });
      run(avatar, 0.4);
      const hand = world(bone);
      expect(Math.abs(hand.x - keyX(code)), `${version} ${code}`).toBeLessThan(0.03);
      expect(Math.abs(hand.y - desk.keyTop)).toBeLessThan(avatar.handLength);
      avatar.input({ t: "k", code, down: false });
    }
  });

  test("the report takes name, author and version from either meta", async () => {
    const cases: [Parameters<typeof writeVrm>[0], { name: string; author: string; version: string }][] = [
      [{}, { name: "Fixture", author: "Tester", version: "2.5.0" }],
      [{ version: "0.x" }, { name: "Fixture Zero", author: "Old Tool", version: "0.9" }],
      [{ meta: { name: "   ", authors: [], version: 3 } }, { name: "3D character", author: "Unknown", version: "1.0.0" }],
      [{ meta: { name: `  ${"n".repeat(70)} ` } }, { name: "n".repeat(60), author: "Tester", version: "2.5.0" }],
      [{ version: "0.x", meta: { title: "", author: " Someone " } }, { name: "3D character", author: "Someone", version: "0.9" }],
    ];
    for (const [options, expected] of cases) {
      const { avatar } = await makeAvatar(writeVrm(options));
      expect(avatar.state().character).toEqual({ id: "test.model", ...expected });
    }
  });

  test("the kit's expression set lists seven expressions and 45 parameters", async () => {
    const { avatar } = await makeAvatar(writeVrm({ expressions: KIT_EXPRESSIONS }));
    const state = avatar.state();
    expect(state.expressions.map((e) => e.id)).toEqual(["happy", "sad", "angry", "surprised", "shy", "nervous", "sleepy"]);
    expect(state.params).toHaveLength(45);
    const ids = state.params.map((p) => p.id);
    expect(ids.slice(19, 23)).toEqual(["armRaiseL", "armRaiseR", "armWaveL", "armWaveR"]);
    expect(ids).toEqual(expect.arrayContaining(["x.relaxed", "x.aa", "x.blink", "x.blush"]));
    expect(state.params.find((p) => p.id === "x.aa")).toEqual({ id: "x.aa", min: 0, max: 1, default: 0, group: "Expressions" });
    expect(state.params[0]).toEqual({ id: "headYaw", min: -1, max: 1, default: 0, group: "Standard" });
    expect(state.motions.map((m) => m.id)).toEqual(["nod", "shake", "jump", "wave", "cheer", "laugh"]);
  });

  test("custom expressions: the first 40 are listed, every valid name is a parameter", async () => {
    const names = [...Array.from({ length: 50 }, (_, i) => `custom${i}`), "bad name!", "9lives"];
    const { avatar } = await makeAvatar(writeVrm({ expressions: names }));
    const state = avatar.state();
    expect(state.expressions.map((e) => e.id)).toEqual(["shy", "nervous", "sleepy", ...names.slice(0, 40)]);
    expect(state.params.filter((p) => p.group === "Expressions")).toHaveLength(50);
    avatar.command({ type: "param", id: "x.custom3", value: 1 });
    run(avatar, 1);
    expect(avatar.vrm.expressionManager!.getValue("custom3")).toBeCloseTo(1, 2);
    expect(avatar.vrm.expressionManager!.getValue("bad name!")).toBe(0);
  });

  test("a model without expressions offers only shy, nervous and sleepy", async () => {
    const { avatar } = await makeAvatar(writeVrm({ expressions: [], lookAt: null }));
    expect(avatar.state().expressions.map((e) => e.id)).toEqual(["shy", "nervous", "sleepy"]);
    expect(avatar.eyeHeight).toBeCloseTo(0.3 * avatar.unit, 6);
  });
});
