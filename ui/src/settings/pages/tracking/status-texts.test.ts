import { describe, expect, test } from "vitest";
import { translate } from "../../../i18n/i18n";
import { initialStatus, type TrackerStatus } from "../../../tracker/records";
import { cameraNote, levelAdvice, microphoneNote, previewErrorText, testLevel } from "./status-texts";
import { readStatus } from "./tracker-status";

const status = (changes: Partial<TrackerStatus>): TrackerStatus => ({ ...initialStatus(), ...changes });

describe("status notes", () => {
  test.each([
    [null, undefined, "Starting the camera…"],
    [status({ camera: "starting" }), undefined, "Starting the camera…"],
    [status({ camera: "error", cameraError: "No such device is connected." }), "bad", "No such device is connected."],
    [status({ camera: "error" }), "bad", "The camera could not be started."],
    [status({ camera: "on" }), "warn", "The camera is on but no face is in view."],
    [status({ camera: "on", face: true, fps: 29 }), "ok", "Tracking your face at 29 frames a second."],
    [status({ camera: "on", face: true, fps: 30, hands: 2 }), "ok", "Tracking your face at 30 frames a second. Hands in view: 2."],
  ])("camera %#", (given, kind, text) => {
    expect(cameraNote(given, translate)).toEqual(kind ? { kind, text } : { text });
  });

  test.each([
    [null, false, true, null],
    [status({ mic: "starting" }), false, true, null],
    [status({ mic: "error" }), false, true, { kind: "bad", text: "The microphone could not be started." }],
    [status({ mic: "error", micError: "The device is in use by another application." }), false, true, { kind: "bad", text: "The device is in use by another application." }],
    [status({ mic: "on" }), false, true, { kind: "ok", text: "The microphone is on." }],
    [status({ mic: "on", voice: true }), false, true, { kind: "ok", text: "The microphone is on." }],
    [status({ mic: "on", voice: true }), true, true, { kind: "ok", text: "The microphone is on and your changed voice is playing to the chosen output." }],
    [status({ mic: "on", voice: true }), true, false, { kind: "ok", text: "The microphone is on and your changed voice is playing to the default output." }],
  ])("microphone %#", (given, voice, outputChoice, note) => {
    expect(microphoneNote(given, voice, outputChoice, translate)).toEqual(note);
  });
});

describe("camera preview and microphone test", () => {
  const named = (name: string) => new DOMException("x", name);
  // WebKit raises this one as a class of its own.
  const overconstrained = { name: "OverconstrainedError", constraint: "deviceId" };
  test.each([
    [named("NotFoundError"), "That camera was not found. Is it plugged in?", "That microphone was not found. Is it plugged in?"],
    [overconstrained, "That camera was not found. Is it plugged in?", "That microphone was not found. Is it plugged in?"],
    [named("NotReadableError"), "Another program is using the camera. Close it and try again.", "Another program is using the microphone. Close it and try again."],
    [
      named("NotAllowedError"),
      "The desktop is not letting apps use the camera. Allow it in the desktop's settings, under Privacy, Camera.",
      "The desktop is not letting apps use the microphone. Allow it in the desktop's settings, under Privacy, Microphone.",
    ],
    [named("AbortError"), "The camera could not be started.", "The microphone could not be started."],
    [new TypeError("no media devices"), "The camera could not be started.", "The microphone could not be started."],
    ["toString", "The camera could not be started.", "The microphone could not be started."],
  ])("%s", (error, cameraText, microphoneText) => {
    expect(previewErrorText(error, "camera")).toBe(cameraText);
    expect(previewErrorText(error, "microphone")).toBe(microphoneText);
  });

  test("a peak of 0.625 fills the bar; the advice follows the level", () => {
    expect(testLevel(new Float32Array([0, -0.625, 0.3]))).toBe(1);
    expect(testLevel(new Float32Array([0.2, -0.9]))).toBe(1);
    expect(testLevel(new Float32Array([0.05, -0.25]))).toBeCloseTo(0.4);
    expect(testLevel(new Float32Array(8))).toBe(0);
    expect([0.95, 0.5, 0.05].map(levelAdvice)).toEqual([
      "Too loud: move back a little or lower the microphone's volume.",
      "That sounds right.",
      "Say something. If the bar does not move, pick another microphone.",
    ]);
  });
});

describe("status from another window", () => {
  test("fields of the wrong type fall back to their starting values; bounds hold", () => {
    expect(readStatus(null)).toBeNull();
    expect(readStatus([])).toBeNull();
    expect(readStatus({})).toEqual(initialStatus());
    const many = Array.from({ length: 100 }, (_, i) => ({ id: `c${i}`, label: "" }));
    const read = readStatus({
      camera: "exploded",
      cameraError: 5,
      face: "yes",
      hands: 7,
      fps: Number.NaN,
      mic: "on",
      micError: "x".repeat(5000),
      level: 3,
      voice: true,
      devices: { cameras: many, mics: [{ id: "m1" }, { id: "", label: "Mic" }, { id: "m2", label: "Mic" }], outputs: "none" },
    });
    expect(read).toMatchObject({ camera: "off", cameraError: null, face: false, hands: 2, fps: 0, mic: "on", level: 1, voice: true });
    expect(read?.micError).toHaveLength(1000);
    expect(read?.devices.cameras).toHaveLength(64);
    expect(read?.devices.mics).toEqual([{ id: "m2", label: "Mic" }]);
    expect(read?.devices.outputs).toEqual([]);
  });
});
