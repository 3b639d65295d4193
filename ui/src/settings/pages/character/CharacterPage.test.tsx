// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { buttonNamed, click, render, settle } from "../../__fixtures__/render";
import { vrm1 } from "./__fixtures__/glb";
import { InlineModelCheckWorker } from "./__fixtures__/inline-worker";

vi.stubGlobal("Worker", InlineModelCheckWorker);

const fake = await vi.hoisted(async () => (await import("../../__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../../../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("../../__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});

const { CharacterPage } = await import("./CharacterPage");
const { bootSettings } = await import("../../store");
const { EVENTS } = await import("../../../bridge");
const { vrmImportId } = await import("./glb-meta");

const BUILT_IN = [
  { id: "vask.miso", name: "Miso", source: "builtin", kind: "2d" },
  { id: "vask.miso3d", name: "Miso 3D", source: "builtin", kind: "3d" },
];
const STATE = {
  character: { id: "vask.miso", name: "Miso", author: "", version: "1" },
  params: [],
  palette: [
    { key: "fur", label: "Fur", value: "#ff0000", default: "#FF0000" },
    { key: "eyes", label: "Eyes", value: "#00ff00", default: "#0000ff" },
  ],
  slots: [{ id: "hat", label: "Hat", value: "cap", variants: [{ id: "cap", label: "Cap" }, { id: "none", label: "None" }] }],
  expressions: [{ id: "happy", label: "Happy" }],
  motions: [{ id: "wave", label: "Wave" }],
  expression: null,
  error: null,
  characters: [],
};

function commandsSent(): unknown[] {
  const sent: unknown[] = [];
  fake.listeners.set(EVENTS.command, new Set([(payload: unknown) => void sent.push(payload)]));
  return sent;
}

/** A picked file as the page reads it (jsdom's File cannot give its bytes). */
function file(bytes: Uint8Array, name: string) {
  return { name, arrayBuffer: async () => bytes.slice().buffer };
}

async function pick(container: HTMLElement, file: { name: string; arrayBuffer(): Promise<ArrayBuffer> }): Promise<void> {
  const input = container.querySelector<HTMLInputElement>('input[type="file"]')!;
  Object.defineProperty(input, "files", { configurable: true, value: [file] });
  await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
  await settle();
}

// Generous: jsdom pages are slow on a loaded machine.
describe("character page", { timeout: 30_000 }, () => {
  let installed: { id: string; name: string; source: string; kind: string }[];

  beforeEach(async () => {
    fake.reset();
    document.body.innerHTML = "";
    installed = [];
    fake.answers.set("get_state", () => STATE);
    fake.answers.set("list_characters", () => [...BUILT_IN, ...installed]);
    fake.answers.set("import_character", (args) => {
      installed = [...installed.filter((c) => c.id !== args.id), { id: String(args.id), name: String(args.name), source: "installed", kind: "3d" }];
      return null;
    });
    fake.answers.set("remove_character", () => Promise.reject("This character's file is missing."));
    await bootSettings();
  });

  test("importing a VRM model twice keeps one id and selects it; a model for personal use only is warned about; removal", async () => {
    const { root, container } = await render(<CharacterPage />);
    expect([...container.querySelectorAll(".card .name")].map((n) => n.textContent)).toEqual(["Miso", "Miso 3D"]);
    expect(container.querySelector(".card .tag.three")?.textContent).toBe("3D");
    expect(buttonNamed(container, "Remove this one")).toBeNull();

    const bytes = vrm1({ commercialUsage: "personalNonProfit" });
    for (let i = 0; i < 2; i++) await pick(container, file(bytes, "Hero.VRM"));
    const id = vrmImportId("Hero", bytes);
    expect(fake.calls.filter(([c]) => c === "import_character").map(([, a]) => a)).toEqual([
      { id, name: "Hero", size: bytes.length },
      { id, name: "Hero", size: bytes.length },
    ]);
    expect(fake.stored.character).toBe(id);
    expect(container.querySelectorAll(".card")).toHaveLength(3);
    expect(container.querySelector('.card[aria-pressed="true"] .meta')?.textContent).toBe("3D Imported");
    expect(container.querySelector(".note.warn")?.textContent).toMatch(/may not be used commercially/);

    // A failed removal still leaves the removed character unselected.
    await click(buttonNamed(container, "Remove this one"));
    expect(fake.stored.character).toBe("vask.miso3d");
    expect(container.querySelector(".note.bad")?.textContent).toBe("This character's file is missing.");

    await pick(container, file(new TextEncoder().encode("glTF but no more"), "x.vrm"));
    expect(container.querySelector(".note.bad")?.textContent).toMatch(/^That file is not a VRM character/);
    expect(container.querySelector(".note.warn")).toBeNull();
    await act(async () => root.unmount());
  });

  test("a failing character list is reported, and the characters listed before stay", async () => {
    installed = [{ id: "vrm.hero-00000001", name: "Hero", source: "installed", kind: "3d" }];
    const { root, container } = await render(<CharacterPage />);
    const names = () => [...container.querySelectorAll(".card .name")].map((n) => n.textContent);
    expect(names()).toEqual(["Miso", "Miso 3D", "Hero"]);
    expect(container.querySelector(".note.bad")).toBeNull();

    fake.answers.set("list_characters", () => Promise.reject("The character library is not available yet."));
    fake.answers.set("remove_character", () => null);
    fake.stored = { ...fake.stored, character: "vrm.hero-00000001" };
    await act(async () => fake.deliver(EVENTS.config, fake.stored));
    await click(buttonNamed(container, "Remove this one"));
    expect(container.querySelector(".note.bad")?.textContent).toBe("Could not list characters: The character library is not available yet.");
    expect(names()).toEqual(["Miso", "Miso 3D", "Hero"]);
    await act(async () => root.unmount());
  });

  test("while the keyring is awaited the page says so, and the saved characters appear once it answers", async () => {
    const account = { signedIn: false, email: "", device: "test" };
    await act(async () => fake.deliver(EVENTS.account, { ...account, waitingForKeyring: true }));
    const { root, container } = await render(<CharacterPage />);
    const names = () => [...container.querySelectorAll(".card .name")].map((n) => n.textContent);
    expect(container.querySelector(".note.warn")?.textContent).toMatch(/^Waiting for the desktop keyring/);
    expect(names()).toEqual(["Miso", "Miso 3D"]);

    installed = [{ id: "vrm.hero-00000001", name: "Hero", source: "installed", kind: "3d" }];
    await act(async () => fake.deliver(EVENTS.account, account));
    await settle();
    expect(names()).toEqual(["Miso", "Miso 3D", "Hero"]);
    expect(container.querySelector(".note.warn")).toBeNull();
    await act(async () => root.unmount());
  });

  test("outfit, colours, expression and motions send commands and show only what the state reports", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      const sent = commandsSent();
      const { root, container } = await render(<CharacterPage />);
      await click(buttonNamed(container, "None"));
      await click(buttonNamed(container, "Happy"));
      await click(buttonNamed(container, "Wave"));
      // Only the changed colour offers a reset.
      const resets = container.querySelectorAll(".swatch button");
      expect(resets).toHaveLength(1);
      await click(resets[0]);
      const eyes = container.querySelector<HTMLInputElement>('input[aria-label="Eyes"]')!;
      await act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(eyes, "#123456");
        eyes.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await act(async () => vi.advanceTimersByTime(100));
      expect(sent).toEqual([
        { type: "slot", slot: "hat", variant: "none" },
        { type: "expression", id: "happy" },
        { type: "motion", id: "wave" },
        { type: "color", key: "eyes", value: null },
        { type: "color", key: "eyes", value: "#123456" },
      ]);
      // The page shows the stage's next report, not its own guess.
      expect(container.querySelector('.chip[aria-pressed="true"]')?.textContent).toBe("Cap");
      await act(async () => fake.deliver(EVENTS.state, { ...STATE, expression: "happy", slots: [{ ...STATE.slots[0], value: "none" }] }));
      expect([...container.querySelectorAll('.chip[aria-pressed="true"]')].map((c) => c.textContent)).toEqual(["None", "Happy"]);
      await act(async () => root.unmount());
    } finally {
      vi.useRealTimers();
    }
  });
});
