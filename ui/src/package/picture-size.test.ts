import { expect, test } from "vitest";
import { encodePicture, type PictureKind } from "./__fixtures__/pictures";
import { pictureSize, sniffPictureSize, type RasterKind } from "./picture-size";

// ImageMagick takes seconds to start on a loaded machine.
const MAKING_TIME = 60_000;

const READER: Partial<Record<PictureKind, RasterKind>> = { png: "png", jpeg: "jpeg" };

test.each<[PictureKind, number, number]>([
  ["png", 3, 2],
  ["webp-lossy", 5, 7],
  ["webp-lossless", 300, 1],
  ["webp-alpha", 2, 9],
  ["jpeg", 640, 3],
])("the size a real %s of %i × %i declares, whatever the name says", (kind, width, height) => {
  const picture = encodePicture(kind, width, height);
  expect(pictureSize(picture, READER[kind] ?? "webp")).toEqual({ width, height });
  expect(sniffPictureSize(picture)).toEqual({ width, height });
}, MAKING_TIME);

test("a picture in another format has no size we read", () => {
  expect(sniffPictureSize(encodePicture("gif", 4, 4))).toBeUndefined();
  expect(sniffPictureSize(encodePicture("jpeg", 4, 4).subarray(0, 20))).toBeUndefined();
}, MAKING_TIME);
