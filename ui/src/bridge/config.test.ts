import { describe, expect, test } from "vitest";
import {
  DEFAULT_CONFIG,
  STARTER_RULES,
  VOICE_PRESETS,
  cutText,
  normalizeConfig,
  type Config,
} from "./config";

const TOP_KEYS = [
  "character", "looks", "privacy", "zoom", "flip", "alwaysOnTop", "clickThrough", "background",
  "eyesFollowMouse", "showKeyboard", "showMouse", "keyboardFacing", "openSettingsOnStart",
  "language", "fpsLimit", "tracking", "live", "rules", "speech",
];

function rule(id: string, extra: Record<string, unknown> = {}): Record<string, any> {
  return { id, name: id, trigger: { kind: "chat" }, actions: [], ...extra };
}

const get = (c: Config, path: string): unknown =>
  path.split(".").reduce<unknown>((v, k) => (v as Record<string, unknown>)[k], c);

describe("normalizeConfig", () => {
  test.each([null, undefined, "text", 42, true])("%s reads as the defaults with the starter rules", (v) => {
    const c = normalizeConfig(v);
    expect(c).toEqual(DEFAULT_CONFIG);
    expect(c.rules.map((r) => r.id)).toEqual(["starter-wave", "starter-sub", "starter-raid", "starter-thumb"]);
  });

  // [stored document, path read, expected]
  const cases: [string, unknown, string, unknown][] = [
    ["zoom above range", { zoom: 10 }, "zoom", 3],
    ["zoom below range", { zoom: 0.1 }, "zoom", 0.3],
    ["zoom as a string", { zoom: "2" }, "zoom", 1],
    ["zoom not finite (NaN)", { zoom: Number.NaN }, "zoom", 1],
    ["unknown language", { language: "fr" }, "language", "vi"],
    ["language in capitals", { language: "EN" }, "language", "vi"],
    ["language auto", { language: "auto" }, "language", "auto"],
    ["fpsLimit as a string", { fpsLimit: "30" }, "fpsLimit", 60],
    ["fpsLimit 120", { fpsLimit: 120 }, "fpsLimit", 60],
    ["fpsLimit 0 stays", { fpsLimit: 0 }, "fpsLimit", 0],
    ["fpsLimit 30 stays", { fpsLimit: 30 }, "fpsLimit", 30],
    ["character with a capital", { character: "Vask.miso" }, "character", "vask.miso3d"],
    ["character with an underscore", { character: "vask_miso" }, "character", "vask.miso3d"],
    ["character of two characters", { character: "ab" }, "character", "vask.miso3d"],
    ["character of 65 characters", { character: "a".repeat(65) }, "character", "vask.miso3d"],
    ["character starting with a dot", { character: ".abc" }, "character", "vask.miso3d"],
    ["character of three characters", { character: "a-b" }, "character", "a-b"],
    ["character of 64 characters", { character: "a".repeat(64) }, "character", "a".repeat(64)],
    ["privacy choice", { privacy: "zone" }, "privacy", "zone"],
    ["privacy wrong case", { privacy: "Zone" }, "privacy", "exact"],
    ["flag as a number", { flip: 1 }, "flip", false],
    ["flag false kept", { alwaysOnTop: false }, "alwaysOnTop", false],
    ["cameraId of 257 is dropped", { tracking: { cameraId: "c".repeat(257) } }, "tracking.cameraId", ""],
    ["cameraId of 256 kept", { tracking: { cameraId: "c".repeat(256) } }, "tracking.cameraId", "c".repeat(256)],
    ["twitch channel cut to 100", { live: { twitch: { channel: "x".repeat(150) } } }, "live.twitch.channel", "x".repeat(100)],
    ["mcp port 80", { live: { mcp: { port: 80 } } }, "live.mcp.port", 1024],
    ["mcp port 70000", { live: { mcp: { port: 70000 } } }, "live.mcp.port", 65535],
    ["mcp port 1024.5 rounds up", { live: { mcp: { port: 1024.5 } } }, "live.mcp.port", 1025],
    ["mcp port as a string", { live: { mcp: { port: "5000" } } }, "live.mcp.port", 47821],
    ["twitch enabled as a string", { live: { twitch: { enabled: "true" } } }, "live.twitch.enabled", false],
    ["twitch enabled as 1", { live: { twitch: { enabled: 1 } } }, "live.twitch.enabled", false],
    ["twitch enabled true", { live: { twitch: { enabled: true } } }, "live.twitch.enabled", true],
    ["service entry not an object", { live: { youtube: "on" } }, "live.youtube", { enabled: false, video: "", apiKey: "" }],
    ["tracking not an object", { tracking: [1, 2] }, "tracking", DEFAULT_CONFIG.tracking],
    ["neutral out of range", { tracking: { neutral: { yaw: 5, pitch: -5, roll: "1" } } }, "tracking.neutral", { yaw: 1, pitch: -1, roll: 0 }],
    ["voicePitch not rounded", { tracking: { voicePitch: -3.5 } }, "tracking.voicePitch", -3.5],
    ["micGain below range", { tracking: { micGain: 0 } }, "tracking.micGain", 0.25],
    ["unknown voice preset", { tracking: { voicePreset: "elf" } }, "tracking.voicePreset", "high"],
    ["speech volume above range", { speech: { volume: 2 } }, "speech.volume", 1],
    ["speech rate below range", { speech: { rate: 0.1 } }, "speech.rate", 0.5],
    ["rules empty array stays empty", { rules: [] }, "rules", []],
    ["rules stored as an object", { rules: { a: 1 } }, "rules", STARTER_RULES],
    ["rules null", { rules: null }, "rules", STARTER_RULES],
  ];
  test.each(cases)("%s", (_name, stored, path, expected) => {
    expect(get(normalizeConfig(stored), path)).toEqual(expected);
  });

  test("rules keep the usable ones, at most 200, each rebuilt with exactly the rule keys", () => {
    const many = Array.from({ length: 250 }, (_, i) => rule(`r${i}`));
    expect(normalizeConfig({ rules: many }).rules.map((r) => r.id)).toEqual(many.slice(0, 200).map((r) => r.id));

    const stored = [
      { name: "no id", trigger: { kind: "chat" } },
      rule("no-kind", { trigger: { command: "!x" } }),
      rule("kind-not-text", { trigger: { kind: 3 } }),
      rule("trigger-null", { trigger: null }),
      null,
      "rule",
      rule("kept", {
        name: "n".repeat(70),
        enabled: 0,
        who: "Moderators",
        cooldown: -5,
        extra: "dropped",
        actions: [...Array.from({ length: 10 }, (_, i) => ({ type: "say", text: `${i}` })), 1],
      }),
      rule("off", { enabled: false, who: "subscribers", cooldown: 100000, actions: [5, { id: "x" }, { type: "motion", id: "wave" }] }),
      rule("no-actions", { actions: "wave", who: "moderators", cooldown: "10" }),
    ];
    const out = normalizeConfig({ rules: stored }).rules;
    expect(out.map((r) => r.id)).toEqual(["kept", "off", "no-actions"]);
    for (const r of out) expect(Object.keys(r)).toEqual(["id", "name", "enabled", "trigger", "who", "cooldown", "actions"]);
    expect(out[0]).toMatchObject({ name: "n".repeat(60), enabled: true, who: "everyone", cooldown: 0 });
    expect(out[0].actions.map((a) => a.text)).toEqual(["0", "1", "2", "3", "4", "5", "6", "7"]);
    expect(out[1]).toMatchObject({ enabled: false, who: "subscribers", cooldown: 86400, actions: [{ type: "motion", id: "wave" }] });
    expect(out[2]).toMatchObject({ who: "moderators", cooldown: 0, actions: [] });
  });

  test("a rule or action nested deeper than the JSON limit is unusable, however deep", () => {
    // Arrays around a value, `levels` deep.
    const nest = (levels: number): unknown => {
      let v: unknown = 1;
      for (let i = 0; i < levels; i++) v = [v];
      return v;
    };
    // The document, its rules, a rule and the trigger are 4 levels; an action is 5.
    const stored = {
      rules: [
        rule("trigger-at-limit", { trigger: { kind: "chat", deep: nest(60) } }),
        rule("trigger-too-deep", { trigger: { kind: "chat", deep: nest(61) } }),
        rule("trigger-far-too-deep", { trigger: { kind: "chat", deep: nest(100_000) } }),
        rule("actions", { actions: [{ type: "at-limit", deep: nest(59) }, { type: "too-deep", deep: nest(100_000) }, { type: "say" }] }),
      ],
    };
    const out = normalizeConfig(stored).rules;
    expect(out.map((r) => r.id)).toEqual(["trigger-at-limit", "actions"]);
    expect(out[0].trigger.deep).toEqual(nest(60));
    expect(out[1].actions.map((a) => a.type)).toEqual(["at-limit", "say"]);
    // A cycle, impossible in parsed JSON but possible in a value handed over, is too deep too.
    const cyclic: Record<string, unknown> = { kind: "chat" };
    cyclic.self = cyclic;
    expect(normalizeConfig({ rules: [rule("cyclic", { trigger: cyclic })] }).rules).toEqual([]);
  });

  test("looks keep string colours and slots only, and any key including __proto__", () => {
    const stored = JSON.parse(
      '{"looks":{"vask.miso":{"colors":{"fur":"#ff8800","eyes":3},"extra":1},' +
        '"__proto__":{"colors":{"__proto__":"#000000"},"slots":{"hat":"bow","x":null}},' +
        '"bad":"text","arr":{"colors":[1],"slots":null}}}',
    );
    const looks = normalizeConfig(stored).looks;
    expect(Object.keys(looks)).toEqual(["vask.miso", "__proto__", "bad", "arr"]);
    expect(looks["vask.miso"]).toEqual({ colors: { fur: "#ff8800" }, slots: {} });
    expect(Object.prototype.hasOwnProperty.call(looks, "__proto__")).toBe(true);
    expect(Object.getPrototypeOf(looks)).toBeNull();
    const proto = looks["__proto__"];
    expect(Object.keys(proto.colors)).toEqual(["__proto__"]);
    expect(proto.colors["__proto__"]).toBe("#000000");
    expect(proto.slots).toEqual({ hat: "bow" });
    expect(looks.bad).toEqual({ colors: {}, slots: {} });
    expect(looks.arr).toEqual({ colors: {}, slots: {} });
    // Written back, the key is still there.
    expect(JSON.stringify(looks)).toContain('"__proto__":{"colors":{"__proto__":"#000000"},"slots":{"hat":"bow"}}');
    // Nothing leaked into the shared prototype.
    expect(({} as Record<string, unknown>).slots).toBeUndefined();
  });

  test("a top-level key outside the table is not part of the result", () => {
    const c = normalizeConfig({ zoom: 2, secret: 1, __proto__x: 2 });
    expect(Object.keys(c)).toEqual(TOP_KEYS);
    expect(c.zoom).toBe(2);
  });

  test("the result shares no object with its input or with the defaults", () => {
    const stored = { rules: [rule("a", { trigger: { kind: "chat", words: ["x"] }, actions: [{ type: "say" }] })] };
    const out = normalizeConfig(stored);
    out.rules[0].trigger.kind = "changed";
    (out.rules[0].trigger.words as string[]).push("y");
    out.rules[0].actions[0].type = "changed";
    expect(stored.rules[0].trigger).toEqual({ kind: "chat", words: ["x"] });
    expect(stored.rules[0].actions[0].type).toBe("say");
    const fresh = normalizeConfig(null);
    fresh.rules[0].actions.push({ type: "x" });
    fresh.tracking.neutral.yaw = 1;
    expect(normalizeConfig(null)).toEqual(DEFAULT_CONFIG);
  });
});

describe("text cuts", () => {
  test.each([
    ["cut between two pairs", "ab😀😀", 4, "ab😀"],
    ["cut inside a pair steps back", "ab😀😀", 3, "ab"],
    ["cut inside the first pair", "😀", 1, ""],
    ["short text untouched", "ab", 10, "ab"],
    ["plain cut", "abcdef", 3, "abc"],
  ])("%s", (_name, input, n, expected) => {
    expect(cutText(input, n)).toBe(expected);
  });

  test("a cut field never ends in a lone high surrogate", () => {
    const channel = "a".repeat(99) + "😀tail";
    const name = "b".repeat(59) + "😀";
    const c = normalizeConfig({ live: { twitch: { channel } }, rules: [rule("r", { name })] });
    expect(c.live.twitch.channel).toBe("a".repeat(99));
    expect(c.rules[0].name).toBe("b".repeat(59));
    // What goes back to the store is well-formed text.
    expect(JSON.stringify(c)).not.toMatch(/\\ud8[0-9a-f]{2}/i);
  });
});

describe("defaults", () => {
  test("the defaults are frozen and hold the table values", () => {
    expect(Object.isFrozen(DEFAULT_CONFIG)).toBe(true);
    expect(Object.isFrozen(DEFAULT_CONFIG.rules[1].actions[1])).toBe(true);
    expect(Object.keys(DEFAULT_CONFIG)).toEqual(TOP_KEYS);
    expect(VOICE_PRESETS).toEqual(["deep", "giant", "high", "chipmunk", "robot", "radio", "custom"]);
    expect(STARTER_RULES.every((r) => r.enabled && r.who === "everyone")).toBe(true);
    expect(STARTER_RULES.map((r) => [r.id, r.cooldown, r.trigger.kind])).toEqual([
      ["starter-wave", 10, "command"],
      ["starter-sub", 0, "subscribe"],
      ["starter-raid", 0, "raid"],
      ["starter-thumb", 3, "gesture"],
    ]);
  });
});

// ---- property checks over random JSON ----

function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const KEY_POOL = [
  ...TOP_KEYS, "camera", "cameraId", "neutral", "yaw", "micGain", "voicePreset", "twitch", "youtube", "mcp",
  "enabled", "channel", "port", "id", "name", "trigger", "kind", "who", "cooldown", "actions", "type",
  "colors", "slots", "__proto__", "constructor", "x",
];

function randomText(r: () => number): string {
  const parts = ["a", "Z", "😀", "\ud83d", ".", "-", "vask.miso", "high", "vi", "en", "auto", "green", "subscribers"];
  let s = "";
  const len = Math.floor(r() * 8);
  for (let i = 0; i < len; i++) s += parts[Math.floor(r() * parts.length)];
  return r() < 0.05 ? s.repeat(60) : s;
}

function randomJson(r: () => number, depth: number): unknown {
  const pick = r();
  if (depth <= 0 || pick < 0.35) {
    const p = r();
    if (p < 0.15) return null;
    if (p < 0.3) return r() < 0.5;
    if (p < 0.6) return [0, 1, -1, 0.5, 30, 60, 1024.5, 70000, 1e308, -0, r() * 200 - 100][Math.floor(r() * 11)];
    return randomText(r);
  }
  if (pick < 0.55) return Array.from({ length: Math.floor(r() * 5) }, () => randomJson(r, depth - 1));
  const entries: [string, unknown][] = [];
  const n = Math.floor(r() * 7);
  for (let i = 0; i < n; i++) entries.push([KEY_POOL[Math.floor(r() * KEY_POOL.length)], randomJson(r, depth - 1)]);
  return Object.fromEntries(entries);
}

describe("normalizeConfig over random JSON", () => {
  const r = rng(20261214);
  const samples = Array.from({ length: 400 }, (_, i) => {
    const doc = randomJson(r, 5);
    // Every fourth sample is a document whose top-level keys are all from the table.
    if (i % 4 === 0) return Object.fromEntries(TOP_KEYS.map((k) => [k, randomJson(r, 4)]));
    return doc;
  });

  test("never throws, leaves its input alone, is idempotent and writes keys in table order", () => {
    for (const doc of samples) {
      const before = JSON.stringify(doc);
      const once = normalizeConfig(doc);
      expect(JSON.stringify(doc)).toBe(before);
      expect(Object.keys(once)).toEqual(TOP_KEYS);
      expect(Object.keys(once.tracking)).toEqual(Object.keys(DEFAULT_CONFIG.tracking));
      expect(Object.keys(once.live)).toEqual(["twitch", "youtube", "mcp"]);
      expect(Object.keys(once.speech)).toEqual(Object.keys(DEFAULT_CONFIG.speech));
      expect(JSON.stringify(normalizeConfig(once))).toBe(JSON.stringify(once));
      // The JSON text form too: what the store hands back reads the same.
      expect(JSON.stringify(normalizeConfig(JSON.parse(JSON.stringify(once))))).toBe(JSON.stringify(once));
    }
  }, 60_000);
});
