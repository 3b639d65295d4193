import { describe, expect, test } from "vitest";
import { liveStatusOf, statusBadge } from "./live-status";
import { lacksLanguage, voiceOptions } from "./voices";

describe("live status and voices", () => {
  test("a service's badge by state; a status read defensively", () => {
    const cases: [unknown, object | null][] = [
      [null, null],
      [{ state: "off" }, null],
      [{ state: "error", error: null }, { kind: "bad", text: "Could not connect." }],
      [{ state: "error", error: "That channel name is not valid." }, { kind: "bad", text: "That channel name is not valid." }],
      [{ state: "connected" }, { kind: "ok", text: "Connected." }],
      [{ state: "connecting" }, { kind: "plain", text: "Connecting…" }],
    ];
    for (const [twitch, badge] of cases) {
      const status = liveStatusOf({ twitch, activity: ["a", 3, "b"] });
      expect(status?.activity).toEqual(["a", "b"]);
      expect(statusBadge(status?.twitch ?? null, "Connected."), JSON.stringify(twitch)).toEqual(badge);
    }
    expect(liveStatusOf("nonsense")).toBeNull();
  });

  test("voice menu and the check for a voice in the interface language", () => {
    const voices = [
      { voiceURI: "a", name: "Alan", lang: "en-GB" },
      { voiceURI: "a", name: "Alan again", lang: "en-GB" },
      { voiceURI: "b", name: "Bui", lang: "VI-vn" },
      { voiceURI: "", name: "kal", lang: "en-US" },
    ];
    expect(voiceOptions(voices)).toEqual([
      { value: "", label: "Automatic" },
      { value: "a", label: "Alan (en-GB)" },
      { value: "b", label: "Bui (VI-vn)" },
    ]);
    expect(lacksLanguage(voices, "vi")).toBe(false);
    expect(lacksLanguage(voices.slice(0, 1), "vi")).toBe(true);
    expect(lacksLanguage(voices.slice(3), "vi")).toBe(true);
    expect(lacksLanguage([], "vi")).toBe(false);
  });
});
