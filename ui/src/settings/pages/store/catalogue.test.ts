import { describe, expect, test } from "vitest";
import { catalogueModels, formatOf, pictureChoices, shownProducts } from "./catalogue";

const answer = {
  products: [
    { id: "p.fox", kind: "model", title: "Fox", description: "A quick fox", tags: ["animal", "orange"], format: "3d", gallery: 3, hasPreview: true },
    { id: "p.pack", kind: "bundle", title: "Pack", description: "", tags: [] },
    { id: "p.cat", kind: "model", title: "Cat", description: "", tags: ["Animal", "sleepy"] },
    { id: "p.bot", kind: "model", title: "Robot", description: "Beeps", tags: [], format: "2d" },
    "not a product",
  ],
};

describe("catalogue", () => {
  const models = catalogueModels(answer);

  test("only models, in order; a missing format counts as 2D", () => {
    expect(models.map((p) => p.id)).toEqual(["p.fox", "p.cat", "p.bot"]);
    expect(models.map(formatOf)).toEqual(["3d", "2d", "2d"]);
  });

  test.each([
    ["", "all", ["p.fox", "p.cat", "p.bot"]],
    ["ANIMAL", "all", ["p.fox", "p.cat"]],
    ["animal", "2d", ["p.cat"]],
    ["quick fox animal", "all", ["p.fox"]],
    ["fox orange", "all", []],
    ["beeps", "3d", []],
    ["", "3d", ["p.fox"]],
    ["zebra", "all", []],
  ] as const)("search %j with filter %s shows %j", (search, filter, ids) => {
    expect(shownProducts(models, search, filter).map((p) => p.id)).toEqual(ids);
  });

  test("a gallery of 3 gives four pictures, the preview first", () => {
    expect(pictureChoices(models[0])).toEqual([undefined, 0, 1, 2]);
    expect(pictureChoices(models[1])).toEqual([]);
  });

  test("an answer without a product list gives none", () => {
    expect(catalogueModels({})).toEqual([]);
    expect(catalogueModels(null)).toEqual([]);
  });
});
