// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { render, settle } from "../../__fixtures__/render";

const fake = await vi.hoisted(async () => (await import("../../__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../../../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("../../__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});

const { StorePage } = await import("./StorePage");
const { PICTURES_AT_ONCE } = await import("./picture-queue");

const PRODUCTS = Array.from({ length: 20 }, (_, i) => ({ id: `p${i}`, kind: "model", title: `Product ${i}`, hasPreview: true }));

describe("store page", () => {
  const answers: (() => void)[] = [];
  const asked = () => fake.calls.filter(([command]) => command === "store_preview").map(([, args]) => args.id);

  beforeEach(() => {
    fake.reset();
    answers.length = 0;
    fake.answers.set("store_list", () => ({ products: PRODUCTS }));
    // Pictures come only when the test answers them, as from a slow server.
    fake.answers.set("store_preview", () => new Promise((done) => answers.push(() => done(new ArrayBuffer(8)))));
    URL.createObjectURL = () => "blob:picture";
    URL.revokeObjectURL = () => {};
  });

  test("a shelf of twenty asks for its pictures a few at a time, and none after the page is left", async () => {
    const { root } = await render(<StorePage />);
    expect(document.querySelectorAll(".card")).toHaveLength(20);
    expect(asked()).toEqual(["p0", "p1", "p2"].slice(0, PICTURES_AT_ONCE));

    await act(async () => answers[0]());
    await settle();
    expect(asked()).toHaveLength(PICTURES_AT_ONCE + 1);
    expect(document.querySelector<HTMLElement>(".card .thumb")!.style.backgroundImage).toContain("blob:picture");

    await act(async () => root.unmount());
    for (const answer of answers.slice(1)) await act(async () => answer());
    await settle();
    expect(asked()).toHaveLength(PICTURES_AT_ONCE + 1);
  });
});
