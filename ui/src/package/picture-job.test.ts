import { describe, expect, test } from "vitest";
import { files, rig } from "./__fixtures__/documents";
import { PackageError, validatePackage } from "./package";
import { decodePictureAnswer, paintPictures, encodePictureJob, partPictureJob, type JobPicture } from "./picture-job";

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe("the painter's drawing job", () => {
  test("is written as the back end reads it", () => {
    const job = encodePictureJob([{ name: "p/é.svg", kind: "png", bytes: Uint8Array.of(7, 8), sizes: [[3, 258]] }]);
    // "VPJ1", one picture; the name (UTF-8), kind 1, two bytes, one size: all little-endian.
    expect([...job]).toEqual([
      ...[0x56, 0x50, 0x4a, 0x31, 1, 0, 0, 0],
      ...[8, 0, ...new TextEncoder().encode("p/é.svg")],
      ...[1, 2, 0, 0, 0, 7, 8],
      ...[1, 0, 3, 0, 2, 1],
    ]);
  });

  test("holds each distinct picture once, with its colours filled in, at each distinct size its parts need", () => {
    const doc = rig();
    doc.parts.push({ id: "same", bone: "root", image: "parts/body.svg", rect: [0, 0, 100, 80], z: 2 });
    doc.parts.push({ id: "gone", bone: "root", image: "parts/none.svg", rect: [0, 0, 10, 10], z: 3 });
    const given = files();
    given.set("parts/none.svg", new Uint8Array());
    const checked = validatePackage(given);
    if (!checked.ok) throw new Error(checked.messages.join("\n"));
    const pkg = { ...checked.value, rig: { ...checked.value.rig, parts: doc.parts }, files: new Map([...given].filter(([name]) => name !== "parts/none.svg")) };
    const job = partPictureJob(pkg, doc.parts, 2, { skin: "#abcdef" });
    expect(job.pictures.map((p) => [p.name, p.kind, p.sizes])).toEqual([
      ["parts/body.svg", "svg", [[200, 160], [100, 20], [80, 20]]],
    ]);
    expect(text(job.pictures[0].bytes)).toContain('fill="#abcdef"');
    expect(job.parts).toEqual([
      { picture: 0, size: 0 },
      { picture: 0, size: 1 },
      { picture: 0, size: 2 },
      { picture: 0, size: 0 },
      { missing: "parts/none.svg" },
    ]);
  });
});

describe("the painter's answer", () => {
  const pictures: JobPicture[] = [
    { name: "a.svg", kind: "svg", bytes: new Uint8Array(), sizes: [[1, 1], [2, 1]] },
    { name: "b.png", kind: "png", bytes: new Uint8Array(), sizes: [[1, 1]] },
  ];

  test("is split into each picture's drawings; one it could not read has none", () => {
    const answer = Uint8Array.of(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1).buffer;
    const [a, b] = decodePictureAnswer(answer, pictures);
    expect(a?.map((pixels) => [...pixels])).toEqual([[1, 2, 3, 4], [5, 6, 7, 8, 9, 10, 11, 12]]);
    expect(b).toBeNull();
  });

  test.each<[string, number[]]>([
    ["one byte short", [0, ...new Array(11).fill(0), 1]],
    ["one byte over", [0, ...new Array(12).fill(0), 1, 0]],
    ["a status that is none", [2, ...new Array(12).fill(0), 1]],
    ["empty", []],
  ])("that is %s is refused", (_, bytes) => {
    expect(() => decodePictureAnswer(Uint8Array.from(bytes).buffer, pictures)).toThrow("The pictures could not be drawn.");
  });

  test("a refusal naming a picture is a package error; other failures stay as they came", async () => {
    const refusal = "Character package is invalid:\nparts/a.svg takes too long to draw";
    const refused = paintPictures(() => Promise.reject(refusal), pictures);
    await expect(refused).rejects.toBeInstanceOf(PackageError);
    await expect(refused).rejects.toMatchObject({ message: refusal, details: ["parts/a.svg takes too long to draw"] });
    await expect(paintPictures(() => Promise.reject("The pictures to draw are too large."), pictures)).rejects.toThrow(/^The pictures to draw are too large\.$/);
  });
});
