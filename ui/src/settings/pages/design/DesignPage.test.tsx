// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { buttonNamed, click, edit, render } from "../../__fixtures__/render";
import { glb } from "../character/__fixtures__/glb";

const fake = await vi.hoisted(async () => (await import("../../__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../../../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("../../__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});

const { DesignPage } = await import("./DesignPage");
const { bootSettings, settingsStore } = await import("../../store");
const { EVENTS } = await import("../../../bridge");
const { DEFAULT_DESIGN, encodeDesignCode, normalizeDesign } = await import("../../../design-build");
const { DESIGN_STORAGE_KEY } = await import("./design-edit");

const SAVED = [
  { id: "vask.miso", name: "Miso", source: "builtin", kind: "2d" },
  { id: "my.miso", name: "Miso", source: "installed", kind: "3d" },
  { id: "my.old", name: "Old one", source: "installed", kind: "3d" },
  { id: "vrm.hero-00000000", name: "Hero", source: "installed", kind: "3d" },
];
const state = (id: string) => ({ character: { id, name: id, author: "", version: "1" }, palette: [], slots: [], expressions: [], motions: [], error: null });

let sent: { type: string; spec?: { name: string; ears: string }; save?: boolean }[];
const designCommands = () => sent.filter((c) => c.type === "design");
const wait = (ms: number) => act(async () => vi.advanceTimersByTime(ms));
/** A click without waiting on timers, for the steps that run on the fake clock. */
const press = (element: Element | null) => act(async () => (element as HTMLElement).click());
const shape = () => document.querySelectorAll("section")[1] as HTMLElement;
const nameField = () => document.querySelector<HTMLInputElement>('input[aria-label="Name"]')!;
const pressed = (section: number) =>
  [...document.querySelectorAll("section")[section].querySelectorAll('.chip[aria-pressed="true"]')].map((c) => c.textContent);

// Generous: jsdom pages are slow on a loaded machine.
describe("design page", { timeout: 30_000 }, () => {
  beforeEach(async () => {
    fake.reset();
    document.body.innerHTML = "";
    localStorage.clear();
    sent = [];
    fake.listeners.set(EVENTS.command, new Set([(payload: unknown) => void sent.push(payload as (typeof sent)[number])]));
    fake.stored = { character: "my.miso" };
    fake.answers.set("get_state", () => state("my.miso"));
    fake.answers.set("list_characters", () => SAVED);
    fake.answers.set("read_character", (args) =>
      args.id === "my.miso" ? glb({ extras: { vask: { design: { ...DEFAULT_DESIGN, ears: "bear", name: "ignored" } } } }) : glb({ asset: {} }),
    );
    fake.answers.set("remove_character", (args) => (args.id === "my.old" ? Promise.reject("This character's file is missing.") : null));
    await bootSettings();
    fake.listeners.set(EVENTS.command, new Set([(payload: unknown) => void sent.push(payload as (typeof sent)[number])]));
  });
  afterEach(() => vi.useRealTimers());

  test("the preview follows edits once they pause, survives reopening, and leaving puts the character back", async () => {
    localStorage.setItem(DESIGN_STORAGE_KEY, JSON.stringify({ ...DEFAULT_DESIGN, name: "Pip", ears: "cat" }));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const first = { root: createRoot(document.body.appendChild(document.createElement("div"))) };
    await act(async () => first.root.render(<DesignPage />));
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    expect(nameField().value).toBe("Pip");
    await wait(210);
    expect(designCommands()).toEqual([]);
    await wait(20);
    expect(designCommands()).toEqual([{ type: "design", spec: normalizeDesign({ ...DEFAULT_DESIGN, name: "Pip", ears: "cat" }), save: false }]);

    await press(buttonNamed(shape(), "Rabbit"));
    await wait(100);
    await press(buttonNamed(shape(), "Bear"));
    await wait(200);
    expect(designCommands()).toHaveLength(1);
    await wait(30);
    expect(designCommands().map((c) => c.spec?.ears)).toEqual(["cat", "bear"]);
    expect(JSON.parse(localStorage.getItem(DESIGN_STORAGE_KEY)!)).toMatchObject({ name: "Pip", ears: "bear", tail: "fox" });

    await act(async () => first.root.unmount());
    expect(sent.at(-1)).toEqual({ type: "reload" });
    vi.useRealTimers();
    await render(<DesignPage />);
    expect(pressed(1)).toEqual(["Bear", "Bushy tail", "None", "Tuft"]);
  });

  test("names, saving, the saved note, presets and start over keep the name", async () => {
    await render(<DesignPage />);
    const save = () => document.querySelector<HTMLButtonElement>(".btn.primary")!;
    expect(save().disabled).toBe(true);
    expect(document.body.textContent).toContain("Give it a name to save it.");
    await edit(nameField(), "Miso!");
    expect(save().textContent).toBe("Save changes");
    await edit(nameField(), "Misty");
    expect(save().textContent).toBe("Save character");
    await click(buttonNamed(document.body, "Cat")); // the preset
    expect([nameField().value, pressed(1)[0]]).toEqual(["Misty", "Cat"]);
    await click(buttonNamed(document.body, "Start over"));
    expect(nameField().value).toBe("Misty");
    expect(pressed(1)[0]).toBe("Fox");

    await click(save());
    expect(designCommands().filter((c) => c.save)).toMatchObject([{ type: "design", save: true, spec: { name: "Misty", ears: "fox" } }]);
    // The preview shows the design under its id before it is saved: not yet a saved one.
    await act(async () => fake.deliver(EVENTS.state, state("my.misty")));
    expect(document.querySelector(".note.ok")).toBeNull();
    fake.answers.set("list_characters", () => [...SAVED, { id: "my.misty", name: "Misty", source: "installed", kind: "3d" }]);
    await act(async () => settingsStore.getState().patch({ character: "my.misty" }));
    expect(document.querySelector(".note.ok")?.textContent).toBe("Saved. It is now the character on screen.");
    // The saved design joins the list, so saving again replaces it.
    expect(save().textContent).toBe("Save changes");
    await click(buttonNamed(document.body, "Surprise me"));
    expect(nameField().value).toBe("Misty");
    expect(document.querySelector(".note.ok")).toBeNull();
  });

  test("your designs: edit, use, delete; share codes", async () => {
    await render(<DesignPage />);
    const rows = () => [...document.querySelectorAll("section")[6].querySelectorAll(".row")] as HTMLElement[];
    expect(rows().map((r) => r.querySelector(".label")?.textContent)).toEqual(["MisoOn screen now", "Old one"]);
    expect(buttonNamed(rows()[0], "Use")!.disabled).toBe(true);

    await click(buttonNamed(rows()[0], "Edit"));
    expect(nameField().value).toBe("Miso");
    expect(pressed(1)[0]).toBe("Bear");
    expect(document.querySelector("section:nth-of-type(7) .note.ok")?.textContent).toMatch(/^“Miso” is open\./);
    await click(buttonNamed(rows()[1], "Edit"));
    expect(document.querySelector(".note.bad")?.textContent).toMatch(/^“Old one” was saved by an older version/);

    await click(buttonNamed(rows()[1], "Delete"));
    expect(document.querySelector(".note.bad")?.textContent).toBe("This character's file is missing.");
    expect(fake.calls.some(([c]) => c === "set_config")).toBe(false);
    await click(buttonNamed(rows()[0], "Delete"));
    expect(fake.stored.character).toBe("vask.miso3d");

    const code = document.querySelector<HTMLInputElement>('input[aria-label="This design\'s code"]')!;
    expect(code.value).toBe(encodeDesignCode({ ...normalizeDesign({ ...DEFAULT_DESIGN, ears: "bear" }), name: "Miso" }));
    const paste = document.querySelector<HTMLInputElement>('input[aria-label="Use a code"]')!;
    const apply = buttonNamed(document.body, "Apply")!;
    expect(apply.disabled).toBe(true);
    await edit(paste, "VL2.nothing");
    await click(apply);
    expect(document.querySelector("section:nth-of-type(8) .note.bad")?.textContent).toBe("That is not a Vellora design code. A code starts with “VL1.”");
    await edit(paste, encodeDesignCode({ ...DEFAULT_DESIGN, name: "Friend", ears: "dog" }));
    await click(apply);
    expect(nameField().value).toBe("Friend");
    expect(pressed(1)[0]).toBe("Dog");
    expect(paste.value).toBe("");
  });
});
