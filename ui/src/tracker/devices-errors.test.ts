import { describe, expect, it } from "vitest";
import { deviceLists } from "./devices";
import { deviceErrorText } from "./errors";
import { isZip } from "./model-file";

describe("deviceLists", () => {
  it("keeps real devices in order, numbers unnamed ones and drops the aliases", () => {
    const lists = deviceLists([
      { kind: "audioinput", deviceId: "default", label: "Default" },
      { kind: "videoinput", deviceId: "", label: "" },
      { kind: "videoinput", deviceId: "cam-a", label: "" },
      { kind: "audiooutput", deviceId: "communications", label: "Communications" },
      { kind: "audioinput", deviceId: "mic-a", label: "USB microphone" },
      { kind: "videoinput", deviceId: "cam-b", label: "" },
      { kind: "audiooutput", deviceId: "out-a", label: "" },
      { kind: "audioinput", deviceId: "mic-b", label: "" },
    ]);
    expect(lists).toEqual({
      cameras: [{ id: "cam-a", label: "Camera 1" }, { id: "cam-b", label: "Camera 2" }],
      mics: [{ id: "mic-a", label: "USB microphone" }, { id: "mic-b", label: "Microphone 2" }],
      outputs: [{ id: "out-a", label: "Output 1" }],
    });
  });
});

describe("deviceErrorText", () => {
  const overconstrained = Object.assign(Object.create(null), { name: "OverconstrainedError", message: "Invalid constraint" });
  it.each([
    [new DOMException("x", "NotAllowedError"), "Access was blocked. Allow apps to use this device in your desktop's privacy settings."],
    [new DOMException("x", "NotFoundError"), "No such device is connected."],
    [new DOMException("x", "OverconstrainedError"), "No such device is connected."],
    [overconstrained, "No such device is connected."],
    [new DOMException("x", "NotReadableError"), "The device is in use by another application."],
    [new DOMException("The operation was aborted.", "AbortError"), "The operation was aborted."],
    [Object.assign(new Error("denied"), { name: "NotAllowedError" }), "denied"],
    [new Error("The face tracking model is missing."), "The face tracking model is missing."],
    ["plain text", "plain text"],
    [42, "42"],
  ])("%s", (error, text) => {
    expect(deviceErrorText(error)).toBe(text);
  });
});

describe("isZip", () => {
  it.each([
    [[0x50, 0x4b, 0x03, 0x04, 0], true],
    [[...new TextEncoder().encode("<!doctype html>")], false],
    [[0x50, 0x4b], false],
  ])("%j → %s", (bytes, zip) => {
    expect(isZip(new Uint8Array(bytes))).toBe(zip);
  });
});
