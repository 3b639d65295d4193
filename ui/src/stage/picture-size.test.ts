import { expect, test } from "vitest";
import { encodePicture, type PictureKind } from "./__fixtures__/pictures";
import { pictureSize } from "./picture-size";

test.each<[PictureKind, number, number]>([
  ["png", 3, 2],
  ["webp-lossy", 5, 7],
  ["webp-lossless", 300, 1],
  ["webp-alpha", 2, 9],
])("the size a real %s of %i × %i declares", (kind, width, height) => {
  expect(pictureSize(encodePicture(kind, width, height), kind === "png" ? "png" : "webp")).toEqual({ width, height });
});
