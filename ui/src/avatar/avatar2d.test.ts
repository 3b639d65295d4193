// @vitest-environment jsdom
import { describe, expect, test, vi } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { normalizeConfig } from "../bridge";
import { loadPackage } from "../package/package";
import { rasterizeParts } from "../stage/rig/rasterize";
import { Avatar2D } from "./avatar2d";

// Drawing needs a real browser; here each drawing job is recorded and ends when the test says so.
vi.mock("../stage/rig/rasterize", () => ({ rasterizeParts: vi.fn(), DrawingStopped: class extends Error {} }));

const MISO = loadPackage(new Uint8Array(readFileSync(resolve(__dirname, "../../public/characters/vask.miso.vask"))));

function make(look = { colors: {}, slots: {} }, settings: Record<string, unknown> = {}) {
  return new Avatar2D(MISO, normalizeConfig(settings), look);
}

describe("Avatar2D", () => {
  test("a look holds only what differs from the defaults", () => {
    const a = make({ colors: { fur: "#112233", cream: "#FFF1DC", nokey: "#000000" }, slots: { outfit: "nope", headwear: "none" } });
    expect(a.look()).toEqual({ colors: { fur: "#112233" }, slots: {} });
    const variant = MISO.rig.slots.find((s) => s.id === "outfit")!.variants.find((v) => v.id !== "hoodie")!.id;
    expect(a.command({ type: "slot", slot: "outfit", variant })).toBeNull();
    expect(a.command({ type: "color", key: "fur", value: null })).toBeNull();
    expect(a.command({ type: "color", key: "eye", value: "#ABCDEF" })).toBeNull();
    expect(a.look()).toEqual({ colors: { eye: "#ABCDEF" }, slots: { outfit: variant } });
    expect(a.command({ type: "slot", slot: "outfit", variant: "hoodie" })).toBeNull();
    expect(a.look().slots).toEqual({});
  });

  test("the state lists the rig in its order with the current values", () => {
    const a = make({ colors: { propKey: "#000000" }, slots: {} });
    a.command({ type: "expression", id: "happy" });
    const s = a.state();
    expect(s.character).toEqual({ id: "vask.miso", name: "Miso", author: "Vellora", version: "2.0.0" });
    expect(s.params.map((p) => p.id)).toEqual(MISO.rig.params.map((p) => p.id));
    expect(s.palette.find((p) => p.key === "propKey")).toEqual({ key: "propKey", label: "Keys", value: "#000000", default: "#f4f1ea" });
    expect(s.slots.find((x) => x.id === "outfit")!.value).toBe("hoodie");
    expect([s.expression, s.error, s.characters]).toEqual(["happy", null, []]);
  });

  test("command errors", () => {
    const a = make();
    const cases: [Record<string, unknown>, string | null][] = [
      [{ type: "expression", id: "nope" }, 'Unknown expression "nope".'],
      [{ type: "motion", id: "nope" }, 'Unknown motion "nope".'],
      [{ type: "param", id: "nope", value: 1 }, 'Unknown parameter "nope".'],
      [{ type: "param", id: "headYaw", value: Number.NaN }, null],
      [{ type: "slot", slot: "outfit", variant: "nope" }, 'Unknown slot or variant "outfit/nope".'],
      [{ type: "slot", slot: "nope", variant: "hoodie" }, 'Unknown slot or variant "nope/hoodie".'],
      [{ type: "color", key: "nope", value: "bad" }, 'Unknown colour "nope".'],
      [{ type: "color", key: "fur", value: "f28c38" }, "Colours must look like #rrggbb."],
      [{ type: "color", key: "fur", value: "#f28c3" }, "Colours must look like #rrggbb."],
      [{ type: "color", key: "fur", value: "#F28C3a" }, null],
      [{ type: "dance" }, null],
    ];
    for (const [cmd, error] of cases) expect(a.command({ type: String(cmd.type), ...cmd }), JSON.stringify(cmd)).toBe(error);
  });

  test("a manual parameter wins over every other layer, and releasing it hands back", () => {
    const a = make({ colors: {}, slots: {} }, { eyesFollowMouse: true });
    a.input({ t: "m", u: 1, v: 1 });
    a.input({ t: "m", u: 1, v: 1 });
    a.track({ source: "face", active: true, params: { headYaw: -0.5 } });
    for (let i = 0; i < 45; i++) a.update(1 / 60);
    expect(a.rig.getParam("headYaw")).toBeCloseTo(-0.5, 1);
    a.command({ type: "param", id: "headYaw", value: 0.9 });
    for (let i = 0; i < 45; i++) a.update(1 / 60);
    expect(a.rig.getParam("headYaw")).toBeCloseTo(0.9, 2);
    a.command({ type: "param", id: "headYaw", value: null });
    for (let i = 0; i < 30; i++) a.update(1 / 60);
    // Face tracking that stops for more than a second lets go too.
    for (let i = 0; i < 120; i++) a.update(1 / 60);
    // Eyes follow the mouse: (1 - 0.5) * 0.7 at weight 0.6 over the idle sway.
    const yaw = a.rig.getParam("headYaw")!;
    expect(yaw).toBeGreaterThan(0.1);
    expect(yaw).toBeLessThan(0.4);
  });

  test("drawn() settles with the first drawing after the layout: when it ends, or with its refusal", async () => {
    const endings: ((outcome: "ok" | Error) => void)[] = [];
    vi.mocked(rasterizeParts).mockImplementation(
      () => new Promise((resolve, reject) => endings.push((outcome) => (outcome === "ok" ? resolve([]) : reject(outcome)))),
    );
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const empty = make();
      empty.layout(0, 0, 1);
      await expect(empty.drawn()).resolves.toBeUndefined(); // nothing to draw at no size
      const later = (p: Promise<void>) => Promise.race([p.then(() => "settled"), new Promise((r) => setTimeout(() => r("waiting"), 20))]);
      const a = make();
      a.layout(460, 460, 1);
      const drawn = a.drawn();
      expect(await later(drawn)).toBe("waiting");
      endings[0]("ok");
      await expect(drawn).resolves.toBeUndefined();
      const b = make();
      b.layout(460, 460, 1);
      endings[1](new Error("Character package is invalid:\nparts/body.svg takes too long to draw"));
      await expect(b.drawn()).rejects.toThrow("takes too long to draw");
      a.dispose();
      b.dispose();
    } finally {
      logged.mockRestore();
    }
  });

  test("colour and zoom changes during drawing are drawn, at the newest scale", async () => {
    const jobs: { scale: number; fur: string; end: () => void }[] = [];
    vi.mocked(rasterizeParts).mockImplementation(
      (_pkg, _parts, scale, colours) => new Promise((resolve) => jobs.push({ scale, fur: colours.fur, end: () => resolve([]) })),
    );
    const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
    const endJob = async (i: number) => {
      jobs[i].end();
      await settle();
    };
    const a = make();
    const fur = MISO.rig.palette.fur.default;
    a.layout(460, 460, 1);
    a.command({ type: "color", key: "fur", value: "#112233" });
    await endJob(0);
    // A colour change during the first drawing is drawn next.
    expect(jobs.map((j) => j.fur)).toEqual([fur, "#112233"]);
    await endJob(1);
    a.layout(920, 920, 1);
    a.command({ type: "color", key: "fur", value: "#445566" });
    await endJob(2);
    // A colour change during the zoom's drawing keeps the zoom's scale.
    expect(jobs.map((j) => [j.scale / jobs[0].scale, j.fur])).toEqual([
      [1, fur],
      [1, "#112233"],
      [2, "#112233"],
      [2, "#445566"],
    ]);
    await endJob(3);
    a.layout(921, 921, 1); // within the tolerance: nothing to redraw
    await settle();
    expect(jobs).toHaveLength(4);
    a.dispose();
  });
});
