// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { buttonNamed, click, render } from "../../__fixtures__/render";

const fake = await vi.hoisted(async () => (await import("../../__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../../../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("../../__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});

const { TrackingPage } = await import("./TrackingPage");
const { bootSettings } = await import("../../store");
const { EVENTS } = await import("../../../bridge");
const { initialStatus } = await import("../../../tracker/records");

type Device = { kind: string; deviceId: string; label: string };
let devices: Device[] = [];

function setMediaDevices(): void {
  const mediaDevices = Object.assign(new EventTarget(), { enumerateDevices: async () => devices, getUserMedia: async () => ({ getTracks: () => [] }) });
  Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: mediaDevices });
}

/** An engine whose Web Audio can play on a chosen output. */
function withOutputChoice(): void {
  class ChoosingContext {
    setSinkId(): Promise<void> {
      return Promise.resolve();
    }
  }
  vi.stubGlobal("AudioContext", ChoosingContext);
}

const patches = () => fake.calls.filter(([c]) => c === "set_config").map(([, a]) => (a.patch as { tracking: Record<string, unknown> }).tracking);
const selectNamed = (container: HTMLElement, label: string) => container.querySelector<HTMLSelectElement>(`select[aria-label="${label}"]`)!;
const switchNamed = (container: HTMLElement, label: string) => container.querySelector<HTMLButtonElement>(`button[role=switch][aria-label="${label}"]`)!;

async function choose(select: HTMLSelectElement, value: string): Promise<void> {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("Face and voice page", () => {
  beforeEach(async () => {
    fake.reset();
    localStorage.clear();
    devices = [];
    setMediaDevices();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  test("a cable found while the voice changer is on is chosen once; another output chosen after it stays, also on the next visit", async () => {
    withOutputChoice();
    devices = [
      { kind: "audiooutput", deviceId: "speakers", label: "Speakers" },
      { kind: "audiooutput", deviceId: "cable", label: "CABLE Input (VB-Audio Virtual Cable)" },
    ];
    fake.stored = { tracking: { mic: true, voice: true } };
    await bootSettings();
    const first = await render(<TrackingPage />);
    expect(patches().map((t) => t.outputId)).toEqual(["cable"]);
    expect(patches()[0]).toMatchObject({ mic: true, voice: true, voicePreset: "high", micGain: 1 });
    expect(first.container.querySelector(".note.ok")?.textContent).toContain("the virtual cable “CABLE Input (VB-Audio Virtual Cable)”");

    await choose(selectNamed(first.container, "Voice output"), "speakers");
    await act(async () => first.root.unmount());
    const again = await render(<TrackingPage />);
    expect(patches().map((t) => t.outputId)).toEqual(["cable", "speakers"]);
    await click(buttonNamed(again.container, "Use it"));
    expect(patches().map((t) => t.outputId)).toEqual(["cable", "speakers", "cable"]);
    await act(async () => again.root.unmount());
  });

  test("where the voice plays on the default output only, nothing is chosen for the user and the recipe is offered", async () => {
    devices = [{ kind: "audiooutput", deviceId: "cable", label: "Virtual Cable" }];
    fake.stored = { tracking: { mic: true, voice: true } };
    fake.answers.set("open_virtual_cable_page", () => null);
    await bootSettings();
    const { root, container } = await render(<TrackingPage />);
    expect(patches()).toEqual([]);
    expect(container.textContent).toContain("This system plays the changed voice on the default output only");
    expect(selectNamed(container, "Voice output")).toBeNull();
    expect(container.textContent).toContain("The default output");
    await click(buttonNamed(container, "How to make one"));
    expect(fake.calls.filter(([c]) => c === "open_virtual_cable_page")).toHaveLength(1);
    await act(async () => root.unmount());
  });

  test("where only the default output exists, an output saved elsewhere can still be let go", async () => {
    fake.stored = { tracking: { outputId: "headphones-from-another-computer" } };
    await bootSettings();
    const { root, container } = await render(<TrackingPage />);
    const output = selectNamed(container, "Voice output");
    expect([...output.options].map((o) => o.textContent)).toEqual(["System default", "Saved device (not connected)"]);
    await choose(output, "");
    expect(patches().map((t) => t.outputId)).toEqual([""]);
    expect(selectNamed(container, "Voice output")).toBeNull();
    await act(async () => root.unmount());
  });

  test("controls: an unplugged saved camera, calibration only with a face, pitch only for custom, voice only with the microphone, no level while off", async () => {
    devices = [{ kind: "videoinput", deviceId: "cam-a", label: "" }];
    fake.stored = { tracking: { cameraId: "cam-gone", camera: true, mic: false, voicePreset: "robot" } };
    await bootSettings();
    const commands: unknown[] = [];
    fake.listeners.set(EVENTS.trackerCommand, new Set([(payload: unknown) => void commands.push(payload)]));
    const { root, container } = await render(<TrackingPage />);

    const cameraSelect = selectNamed(container, "Camera");
    expect([...cameraSelect.options].map((o) => o.textContent)).toEqual(["System default", "Camera 1", "Saved device (not connected)"]);
    expect(cameraSelect.value).toBe("cam-gone");

    const neutral = buttonNamed(container, "Set as neutral")!;
    expect(neutral.disabled).toBe(true);
    await click(neutral);
    await act(async () => fake.deliver(EVENTS.trackerStatus, { ...initialStatus(), camera: "on", face: true, fps: 30, mic: "on", level: 0.8 }));
    expect(container.querySelector(".note.ok")?.textContent).toBe("Tracking your face at 30 frames a second.");
    expect(neutral.disabled).toBe(false);
    await click(neutral);
    expect(commands).toEqual([{ type: "calibrate" }]);

    expect(container.querySelector('[role="meter"]:not(.mic-test *)')?.getAttribute("aria-valuenow")).toBe("0");
    expect(switchNamed(container, "Change my voice").disabled).toBe(true);
    expect(container.querySelector('input[aria-label="Pitch in semitones"]')).toBeNull();
    await choose(selectNamed(container, "Voice preset"), "custom");
    expect(container.querySelector('input[aria-label="Pitch in semitones"]')).not.toBeNull();
    await click(switchNamed(container, "Use my microphone"));
    expect(switchNamed(container, "Change my voice").disabled).toBe(false);
    expect(container.querySelector('[role="meter"]')?.getAttribute("aria-valuenow")).toBe("80");

    // Each change sends the whole tracking object with the earlier changes in it.
    expect(patches().at(-1)).toMatchObject({ cameraId: "cam-gone", camera: true, voicePreset: "custom", mic: true, voicePitch: 4, mirror: true });
    await act(async () => root.unmount());
  });
});
