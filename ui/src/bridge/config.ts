// The settings document as the pages see it: defaults, allowed values and the one normaliser
// through which every page reads "config.json".
import { CHARACTER_ID } from "../common/character-id";
import { MAX_JSON_DEPTH, copyJsonBounded } from "../common/json";
import { cutText } from "../common/text";

// The settings pages cut their own texts the same way.
export { cutText };

export type Privacy = "exact" | "zone" | "hidden";
export type Background = "transparent" | "green" | "magenta";
export type KeyboardFacing = "character" | "viewer";
export type LanguageSetting = "auto" | "en" | "vi";
export type FpsLimit = 30 | 60 | 0;
export type Audience = "everyone" | "subscribers" | "moderators";

export const VOICE_PRESETS = ["deep", "giant", "high", "chipmunk", "robot", "radio", "custom"] as const;
export type VoicePreset = (typeof VOICE_PRESETS)[number];

export interface NeutralPose {
  yaw: number;
  pitch: number;
  roll: number;
}

export interface TrackingSettings {
  camera: boolean;
  cameraId: string;
  mirror: boolean;
  hands: boolean;
  neutral: NeutralPose;
  mic: boolean;
  micId: string;
  lipSync: boolean;
  micGain: number;
  voice: boolean;
  voicePreset: VoicePreset;
  voicePitch: number;
  outputId: string;
}

export interface LiveSettings {
  twitch: { enabled: boolean; channel: string };
  youtube: { enabled: boolean; video: string; apiKey: string };
  mcp: { enabled: boolean; port: number };
}

export interface SpeechSettings {
  enabled: boolean;
  voice: string;
  rate: number;
  volume: number;
}

/** Colours and outfit choices of one character; both maps have no prototype. */
export interface Look {
  colors: Record<string, string>;
  slots: Record<string, string>;
}

export interface RuleTrigger {
  kind: string;
  [key: string]: unknown;
}

export interface RuleAction {
  type: string;
  [key: string]: unknown;
}

export interface Rule {
  id: string;
  name: string;
  enabled: boolean;
  trigger: RuleTrigger;
  who: Audience;
  cooldown: number;
  actions: RuleAction[];
}

export interface Config {
  character: string;
  looks: Record<string, Look>;
  privacy: Privacy;
  zoom: number;
  flip: boolean;
  alwaysOnTop: boolean;
  clickThrough: boolean;
  background: Background;
  eyesFollowMouse: boolean;
  showKeyboard: boolean;
  showMouse: boolean;
  keyboardFacing: KeyboardFacing;
  openSettingsOnStart: boolean;
  language: LanguageSetting;
  fpsLimit: FpsLimit;
  tracking: TrackingSettings;
  live: LiveSettings;
  rules: Rule[];
  speech: SpeechSettings;
}

function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null) {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

export const DEFAULT_TRACKING: Readonly<TrackingSettings> = deepFreeze({
  camera: false,
  cameraId: "",
  mirror: true,
  hands: true,
  neutral: { yaw: 0, pitch: 0, roll: 0 },
  mic: false,
  micId: "",
  lipSync: true,
  micGain: 1,
  voice: false,
  voicePreset: "high",
  voicePitch: 4,
  outputId: "",
});

export const DEFAULT_LIVE: Readonly<LiveSettings> = deepFreeze({
  twitch: { enabled: false, channel: "" },
  youtube: { enabled: false, video: "", apiKey: "" },
  mcp: { enabled: false, port: 47821 },
});

export const DEFAULT_SPEECH: Readonly<SpeechSettings> = deepFreeze({
  enabled: true,
  voice: "",
  rate: 1,
  volume: 1,
});

// The rule texts stay Vietnamese whatever the interface language; "{user}" is filled by the rules task.
export const STARTER_RULES: readonly Rule[] = deepFreeze([
  {
    id: "starter-wave",
    name: "!wave",
    enabled: true,
    trigger: { kind: "command", command: "!wave" },
    who: "everyone",
    cooldown: 10,
    actions: [{ type: "motion", id: "wave" }],
  },
  {
    id: "starter-sub",
    name: "Người đăng ký mới",
    enabled: true,
    trigger: { kind: "subscribe" },
    who: "everyone",
    cooldown: 0,
    actions: [
      { type: "motion", id: "cheer" },
      { type: "say", text: "Cảm ơn {user}!", seconds: 5 },
    ],
  },
  {
    id: "starter-raid",
    name: "Raid",
    enabled: true,
    trigger: { kind: "raid", min: 1 },
    who: "everyone",
    cooldown: 0,
    actions: [
      { type: "motion", id: "jump" },
      { type: "say", text: "Chào mừng các bạn đến từ kênh {user}!", seconds: 6 },
    ],
  },
  {
    id: "starter-thumb",
    name: "Giơ ngón cái trước camera",
    enabled: true,
    trigger: { kind: "gesture", name: "thumb_up" },
    who: "everyone",
    cooldown: 3,
    actions: [{ type: "expression", id: "happy", seconds: 3 }],
  },
]);

export const DEFAULT_CONFIG: Readonly<Config> = deepFreeze({
  character: "vask.miso3d",
  looks: {},
  privacy: "exact",
  zoom: 1,
  flip: false,
  alwaysOnTop: true,
  clickThrough: true,
  background: "transparent",
  eyesFollowMouse: true,
  showKeyboard: true,
  showMouse: true,
  keyboardFacing: "character",
  openSettingsOnStart: true,
  language: "vi",
  fpsLimit: 60,
  tracking: DEFAULT_TRACKING as TrackingSettings,
  live: DEFAULT_LIVE as LiveSettings,
  rules: STARTER_RULES as Rule[],
  speech: DEFAULT_SPEECH as SpeechSettings,
});

export const MAX_RULES = 200;
export const MAX_RULE_ACTIONS = 8;

// ---- rules of single values ----

type Obj = Record<string, unknown>;

export function isObject(value: unknown): value is Obj {
  return typeof value === "object" && value !== null;
}

function asObject(value: unknown): Obj {
  return isObject(value) ? value : {};
}

function flag(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

function exactlyTrue(value: unknown): boolean {
  return value === true;
}

function choice<T>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function range(value: unknown, min: number, max: number, fallback: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

function text(value: unknown, n: number): string {
  return typeof value === "string" ? cutText(value, n) : "";
}

const SHORT_TEXT_MAX = 256;

function shortText(value: unknown): string {
  return typeof value === "string" && value.length <= SHORT_TEXT_MAX ? value : "";
}

// ---- the parts ----

function normalizeTracking(stored: unknown): TrackingSettings {
  const t = asObject(stored);
  const d = DEFAULT_TRACKING;
  const n = asObject(t.neutral);
  return {
    camera: flag(t.camera, d.camera),
    cameraId: shortText(t.cameraId),
    mirror: flag(t.mirror, d.mirror),
    hands: flag(t.hands, d.hands),
    neutral: {
      yaw: range(n.yaw, -1, 1, 0),
      pitch: range(n.pitch, -1, 1, 0),
      roll: range(n.roll, -1, 1, 0),
    },
    mic: flag(t.mic, d.mic),
    micId: shortText(t.micId),
    lipSync: flag(t.lipSync, d.lipSync),
    micGain: range(t.micGain, 0.25, 8, d.micGain),
    voice: flag(t.voice, d.voice),
    voicePreset: choice(t.voicePreset, VOICE_PRESETS, d.voicePreset),
    voicePitch: range(t.voicePitch, -12, 12, d.voicePitch),
    outputId: shortText(t.outputId),
  };
}

function normalizeLive(stored: unknown): LiveSettings {
  const l = asObject(stored);
  const twitch = asObject(l.twitch);
  const youtube = asObject(l.youtube);
  const mcp = asObject(l.mcp);
  return {
    twitch: { enabled: exactlyTrue(twitch.enabled), channel: text(twitch.channel, 100) },
    youtube: {
      enabled: exactlyTrue(youtube.enabled),
      video: text(youtube.video, 200),
      apiKey: text(youtube.apiKey, 100),
    },
    mcp: {
      enabled: exactlyTrue(mcp.enabled),
      // Math.round rounds a half up, as the port rule wants.
      port: Math.round(range(mcp.port, 1024, 65535, DEFAULT_LIVE.mcp.port)),
    },
  };
}

function normalizeSpeech(stored: unknown): SpeechSettings {
  const s = asObject(stored);
  const d = DEFAULT_SPEECH;
  return {
    enabled: flag(s.enabled, d.enabled),
    voice: text(s.voice, 200),
    rate: range(s.rate, 0.5, 2, d.rate),
    volume: range(s.volume, 0, 1, d.volume),
  };
}

// Maps keyed by outside text are built without a prototype, so a key such as "__proto__"
// is stored like any other key instead of replacing the object's prototype.
function stringEntries(stored: unknown): Record<string, string> {
  const out: Record<string, string> = Object.create(null);
  if (!isObject(stored)) return out;
  for (const [key, value] of Object.entries(stored)) {
    if (typeof value === "string") out[key] = value;
  }
  return out;
}

function normalizeLooks(stored: unknown): Record<string, Look> {
  const out: Record<string, Look> = Object.create(null);
  if (!isObject(stored)) return out;
  for (const [id, entry] of Object.entries(stored)) {
    const look = asObject(entry);
    out[id] = { colors: stringEntries(look.colors), slots: stringEntries(look.slots) };
  }
  return out;
}

// A rule's trigger and actions are kept as stored, so their nesting counts toward the document's:
// the document, its rules and a rule sit above a trigger, and the actions array above an action.
const TRIGGER_DEPTH = MAX_JSON_DEPTH - 3;
const ACTION_DEPTH = MAX_JSON_DEPTH - 4;

type UsableRule = Obj & { id: string; trigger: RuleTrigger };

/** The trigger's copy when the stored value is a usable rule, else undefined. */
function usableTrigger(value: unknown): RuleTrigger | undefined {
  if (!isObject(value) || typeof value.id !== "string" || !isObject(value.trigger)) return undefined;
  if (typeof value.trigger.kind !== "string") return undefined;
  return copyJsonBounded(value.trigger as RuleTrigger, TRIGGER_DEPTH);
}

function normalizeActions(stored: unknown): RuleAction[] {
  const out: RuleAction[] = [];
  if (!Array.isArray(stored)) return out;
  for (const a of stored) {
    if (out.length === MAX_RULE_ACTIONS) break;
    if (!isObject(a) || typeof a.type !== "string") continue;
    const copy = copyJsonBounded(a as RuleAction, ACTION_DEPTH);
    if (copy) out.push(copy);
  }
  return out;
}

function normalizeRule(stored: UsableRule, trigger: RuleTrigger): Rule {
  return {
    id: stored.id,
    name: text(stored.name, 60),
    enabled: stored.enabled !== false,
    trigger,
    who: choice<Audience>(stored.who, ["subscribers", "moderators"], "everyone"),
    cooldown: range(stored.cooldown, 0, 86400, 0),
    actions: normalizeActions(stored.actions),
  };
}

function normalizeRules(stored: unknown): Rule[] {
  if (!Array.isArray(stored)) return copyJsonBounded(STARTER_RULES as Rule[])!;
  const out: Rule[] = [];
  for (const value of stored) {
    if (out.length === MAX_RULES) break;
    const trigger = usableTrigger(value);
    if (trigger) out.push(normalizeRule(value as UsableRule, trigger));
  }
  return out;
}

/**
 * Reads any value as a settings document: every key of the table in table order, each one
 * typed, limited and defaulted. Never throws and never changes its input.
 */
export function normalizeConfig(stored: unknown): Config {
  const c = asObject(stored);
  const d = DEFAULT_CONFIG;
  return {
    character: typeof c.character === "string" && CHARACTER_ID.test(c.character) ? c.character : d.character,
    looks: normalizeLooks(c.looks),
    privacy: choice<Privacy>(c.privacy, ["exact", "zone", "hidden"], d.privacy),
    zoom: range(c.zoom, 0.3, 3, d.zoom),
    flip: flag(c.flip, d.flip),
    alwaysOnTop: flag(c.alwaysOnTop, d.alwaysOnTop),
    clickThrough: flag(c.clickThrough, d.clickThrough),
    background: choice<Background>(c.background, ["transparent", "green", "magenta"], d.background),
    eyesFollowMouse: flag(c.eyesFollowMouse, d.eyesFollowMouse),
    showKeyboard: flag(c.showKeyboard, d.showKeyboard),
    showMouse: flag(c.showMouse, d.showMouse),
    keyboardFacing: choice<KeyboardFacing>(c.keyboardFacing, ["character", "viewer"], d.keyboardFacing),
    openSettingsOnStart: flag(c.openSettingsOnStart, d.openSettingsOnStart),
    language: choice<LanguageSetting>(c.language, ["auto", "en", "vi"], d.language),
    // -0 is read as 0 so the document holds one spelling of "the display's own rate".
    fpsLimit: choice<FpsLimit>(c.fpsLimit, [30, 60, 0], d.fpsLimit) + 0 as FpsLimit,
    tracking: normalizeTracking(c.tracking),
    live: normalizeLive(c.live),
    rules: normalizeRules(c.rules),
    speech: normalizeSpeech(c.speech),
  };
}
