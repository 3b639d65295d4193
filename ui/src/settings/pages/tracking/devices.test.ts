import { describe, expect, test } from "vitest";
import { initialStatus } from "../../../tracker/records";
import { automaticCableChoice, cableAdvice, deviceOptions, findCable, localDevices, shownDevices, type PageDevices } from "./devices";
import { findDevices, type DeviceAccess } from "./find-devices";

const camera = (id: string, label = "") => ({ kind: "videoinput", deviceId: id, label });
const mic = (id: string, label = "") => ({ kind: "audioinput", deviceId: id, label });
const output = (id: string, label = "") => ({ kind: "audiooutput", deviceId: id, label });

describe("virtual cable", () => {
  test.each([
    ["CABLE Input (VB-Audio Virtual Cable)", true],
    ["cable input", true],
    ["VB-Audio Point", true],
    ["VoiceMeeter Input", true],
    ["Virtual Cable", true],
    ["virtual audio device", true],
    ["Virtual Speaker", true],
    ["Virtualcable", false],
    ["Virtual Desktop Audio", false],
    ["Speakers (Realtek)", false],
    ["Cable", false],
  ])("%s is a cable: %s", (label, cable) => {
    expect(findCable([{ id: "x", label }])).toEqual(cable ? { id: "x", label } : null);
  });

  test("the first cable in the list is the one", () => {
    const outputs = [{ id: "a", label: "Headphones" }, { id: "b", label: "Virtual Cable" }, { id: "c", label: "CABLE Input" }];
    expect(findCable(outputs)?.id).toBe("b");
  });

  test("the page chooses a found cable once, and never again after the user moved away from it", () => {
    const cable = { id: "cable", label: "Virtual Cable" };
    expect.soft(automaticCableChoice(true, cable, "", null)).toBe("cable");
    expect.soft(automaticCableChoice(true, cable, "headphones", "older-cable")).toBe("cable");
    expect.soft(automaticCableChoice(true, cable, "headphones", "cable")).toBeNull(); // chosen before, then changed
    expect.soft(automaticCableChoice(true, cable, "cable", null)).toBeNull(); // already there
    expect.soft(automaticCableChoice(false, cable, "", null)).toBeNull(); // voice changer off
    expect.soft(automaticCableChoice(true, null, "", null)).toBeNull();
  });
});

describe("device lists and choices", () => {
  test("a saved device that is unplugged stays chosen as a last option", () => {
    const cams = [{ id: "cam-a", label: "Front camera" }];
    expect(deviceOptions(cams, "cam-gone")).toEqual([
      { value: "", label: "System default" },
      { value: "cam-a", label: "Front camera" },
      { value: "cam-gone", label: "Saved device (not connected)" },
    ]);
    expect(deviceOptions(cams, "cam-a")).toHaveLength(2);
    expect(deviceOptions([], "")).toEqual([{ value: "", label: "System default" }]);
  });

  test("names are known from a labelled output, or, where outputs cannot be chosen, from a labelled camera or microphone", () => {
    const cases: [Parameters<typeof localDevices>[0], boolean, boolean][] = [
      [[camera("c1"), mic("m1"), output("o1")], true, false],
      [[camera("c1", "Webcam"), output("o1")], true, false],
      [[camera("c1"), output("o1", "Speakers")], true, true],
      [[camera("c1"), mic("m1")], false, false],
      [[camera("c1"), mic("m1", "USB microphone")], false, true],
      [[camera("c1", "Webcam")], false, true],
    ];
    for (const [records, outputChoice, named] of cases) expect.soft(localDevices(records, outputChoice).named, JSON.stringify(records)).toBe(named);
  });

  test("the tracker's lists win where it has any; with no status the page's own are shown", () => {
    const local: PageDevices = { cameras: [{ id: "c1", label: "Camera 1" }], mics: [{ id: "m1", label: "Microphone 1" }], outputs: [], named: false };
    expect(shownDevices(null, local, true)).toEqual(local);
    const status = initialStatus();
    status.devices.cameras = [{ id: "c1", label: "Webcam" }];
    expect(shownDevices(status, local, true)).toEqual({ ...local, cameras: [{ id: "c1", label: "Webcam" }] });
    // Where outputs cannot be listed, the tracker having listed its devices counts as knowing them.
    expect(shownDevices(status, local, false).named).toBe(true);
    status.devices.outputs = [{ id: "o1", label: "Speakers" }];
    expect(shownDevices(status, local, true)).toMatchObject({ outputs: [{ id: "o1", label: "Speakers" }], named: true });
  });

  test("what is said under the output", () => {
    const devices = (outputs: { id: string; label: string }[], named: boolean): PageDevices => ({ cameras: [], mics: [], outputs, named });
    const cable = { id: "cable", label: "CABLE Input (VB-Audio Virtual Cable)" };
    expect(cableAdvice(devices([cable], true), "cable", true)).toEqual({ kind: "chosen", cable });
    expect(cableAdvice(devices([cable], true), "", true)).toEqual({ kind: "found", cable });
    expect(cableAdvice(devices([{ id: "o", label: "Speakers" }], true), "", true)).toEqual({ kind: "missing" });
    expect(cableAdvice(devices([{ id: "o", label: "Output 1" }], false), "", true)).toEqual({ kind: "unchecked" });
    expect(cableAdvice(devices([cable], true), "", false)).toEqual({ kind: "default-output-only" });
  });
});

describe("findDevices", () => {
  function media(before: ReturnType<typeof camera>[], after: ReturnType<typeof camera>[], refuse: string[] = []) {
    const opened: string[] = [];
    const stopped: string[] = [];
    let open = false;
    const access: DeviceAccess = {
      enumerateDevices: async () => (open ? after : before),
      getUserMedia: async (constraints) => {
        const kinds = Object.keys(constraints).join("+");
        if (refuse.includes(kinds)) throw new DOMException("no", "NotFoundError");
        opened.push(kinds);
        open = true;
        return { getTracks: () => [{ stop: () => stopped.push(kinds) }] };
      },
    };
    return { access, opened, stopped };
  }
  const unnamed = [camera("c1"), mic("m1")];
  const named = [camera("c1", "Webcam"), mic("m1", "USB microphone")];

  test("without asking nothing is opened; asking opens both for a moment and lists the names", async () => {
    const quiet = media(unnamed, named);
    expect((await findDevices(quiet.access, false, false)).cameras).toEqual([{ id: "c1", label: "Camera 1" }]);
    expect(quiet.opened).toEqual([]);

    const asked = media(unnamed, named);
    expect(await findDevices(asked.access, true, false)).toEqual({ cameras: [{ id: "c1", label: "Webcam" }], mics: [{ id: "m1", label: "USB microphone" }], outputs: [], named: true });
    expect(asked.opened).toEqual(["video+audio"]);
    expect(asked.stopped).toEqual(["video+audio"]);
  });

  test("no camera: the microphone alone; names already known: nothing opened; failure: empty lists", async () => {
    const noCamera = media([mic("m1")], [mic("m1", "USB microphone")], ["video+audio"]);
    expect((await findDevices(noCamera.access, true, false)).mics).toEqual([{ id: "m1", label: "USB microphone" }]);
    expect(noCamera.opened).toEqual(["audio"]);

    const known = media(named, named);
    await findDevices(known.access, true, false);
    expect(known.opened).toEqual([]);

    const nothing = media(unnamed, named, ["video+audio", "audio"]);
    expect(await findDevices(nothing.access, true, false)).toEqual({ cameras: [], mics: [], outputs: [], named: false });
    expect(await findDevices(undefined, true, false)).toEqual({ cameras: [], mics: [], outputs: [], named: false });
  });
});
