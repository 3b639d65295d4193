// The live events page's rule editing: trigger and action menus, new rules, the texts that describe
// a rule, the event a rule's Test button raises, and the number fields' rules. Free of the page.
import type { Rule, RuleAction, RuleTrigger } from "../../../bridge";
import { translate } from "../../../i18n/i18n";

export { MAX_RULES, MAX_RULE_ACTIONS } from "../../../bridge";

export interface Option {
  value: string;
  /** English; shown translated. */
  label: string;
}

export const TRIGGER_OPTIONS: readonly Option[] = Object.freeze([
  { value: "command", label: "Chat command" },
  { value: "contains", label: "Chat contains" },
  { value: "chat", label: "Any chat message" },
  { value: "follow", label: "New follower" },
  { value: "subscribe", label: "Subscription or membership" },
  { value: "gift", label: "Gifted subscriptions" },
  { value: "cheer", label: "Bits" },
  { value: "superchat", label: "Super Chat" },
  { value: "raid", label: "Raid" },
  { value: "gesture", label: "Hand gesture to the camera" },
  { value: "custom", label: "Custom event (AI or other tools)" },
]);

/** The lower-cased gesture names the tracker page raises. */
export const GESTURE_OPTIONS: readonly Option[] = Object.freeze([
  { value: "thumb_up", label: "Thumbs up" },
  { value: "thumb_down", label: "Thumbs down" },
  { value: "victory", label: "Peace sign" },
  { value: "open_palm", label: "Open palm" },
  { value: "closed_fist", label: "Fist" },
  { value: "pointing_up", label: "Pointing up" },
  { value: "iloveyou", label: "“I love you” sign" },
]);

export const AUDIENCE_OPTIONS: readonly Option[] = Object.freeze([
  { value: "everyone", label: "Everyone" },
  { value: "subscribers", label: "Subscribers and moderators" },
  { value: "moderators", label: "Moderators only" },
]);

export const ACTION_OPTIONS: readonly Option[] = Object.freeze([
  { value: "motion", label: "Play a motion" },
  { value: "expression", label: "Show an expression" },
  { value: "say", label: "Say in a bubble" },
]);

/** Trigger kinds whose rule can be limited to part of the audience. */
export const CHAT_KINDS: ReadonlySet<string> = new Set(["command", "contains", "chat"]);

export const MAX_COOLDOWN = 86400;

/** What the current character offers the rules, as {id, label} lists. */
export interface CharacterOffer {
  motions: readonly { id: string; label: string }[];
  expressions: readonly { id: string; label: string }[];
}

export function defaultTrigger(kind: string): RuleTrigger {
  switch (kind) {
    case "command":
      return { kind, command: "!hello" };
    case "contains":
      return { kind, text: "" };
    case "cheer":
    case "raid":
      return { kind, min: 1 };
    case "gesture":
      return { kind, name: "thumb_up" };
    case "custom":
      return { kind, name: "" };
    default:
      return { kind };
  }
}

function randomBase36(count: number, random: () => number): string {
  let out = "";
  for (let i = 0; i < count; i++) out += Math.floor(random() * 36).toString(36);
  return out;
}

export function newRule(offer: CharacterOffer, now: number = Date.now(), random: () => number = Math.random): Rule {
  return {
    id: `rule-${now.toString(36)}-${randomBase36(6, random)}`,
    name: "",
    enabled: true,
    trigger: defaultTrigger("command"),
    who: "everyone",
    cooldown: 5,
    actions: [{ type: "motion", id: offer.motions[0]?.id ?? "wave" }],
  };
}

/** A fresh action of a type, for the current character. */
export function defaultAction(type: string, offer: CharacterOffer): RuleAction {
  switch (type) {
    case "expression":
      return { type, id: offer.expressions[0]?.id ?? "", seconds: 4 };
    case "say":
      return { type, text: "Thank you {user}!", seconds: 5 };
    default:
      return { type: "motion", id: offer.motions[0]?.id ?? "" };
  }
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function labelOf(options: readonly Option[], value: string): string {
  return options.find((option) => option.value === value)?.label ?? value;
}

export function describeTrigger(trigger: RuleTrigger): string {
  switch (trigger.kind) {
    case "command":
      return translate("Chat starts with {0}", textOf(trigger.command) || "…");
    case "contains":
      return translate("Chat contains “{0}”", textOf(trigger.text));
    case "cheer":
      return translate("{0}+ bits", trigger.min);
    case "raid":
      return translate("Raid of {0}+ viewers", trigger.min);
    case "gesture":
      return translate(labelOf(GESTURE_OPTIONS, textOf(trigger.name)));
    case "custom":
      return translate("Custom event “{0}”", textOf(trigger.name));
    default:
      return translate(labelOf(TRIGGER_OPTIONS, trigger.kind));
  }
}

/** "e:" + id to an expression's label and "m:" + id to a motion's label. */
export function actionLabels(offer: CharacterOffer): Map<string, string> {
  const labels = new Map<string, string>();
  for (const e of offer.expressions) labels.set(`e:${e.id}`, e.label);
  for (const m of offer.motions) labels.set(`m:${m.id}`, m.label);
  return labels;
}

export function describeAction(action: RuleAction, labels: ReadonlyMap<string, string>): string {
  const id = textOf(action.id);
  switch (action.type) {
    case "expression": {
      const label = labels.get(`e:${id}`) ?? (id || "neutral");
      return translate("Look {0}", translate(label).toLowerCase());
    }
    case "motion":
      return translate(labels.get(`m:${id}`) ?? id);
    case "say":
      return translate("Say “{0}”", textOf(action.text));
    default:
      return action.type;
  }
}

/** The event a rule's Test button raises. */
export function testEventFor(trigger: RuleTrigger): Record<string, unknown> {
  const min = typeof trigger.min === "number" && Number.isFinite(trigger.min) ? trigger.min : 1;
  switch (trigger.kind) {
    case "command":
      return { kind: "chat", user: "TestViewer", text: `${textOf(trigger.command)} test` };
    case "contains":
      return { kind: "chat", user: "TestViewer", text: `so ${textOf(trigger.text)} yes` };
    case "chat":
      return { kind: "chat", user: "TestViewer", text: "hello!" };
    case "cheer":
      return { kind: "cheer", user: "TestViewer", amount: Math.max(1, min), text: "nice" };
    case "raid":
      return { kind: "raid", user: "TestStreamer", amount: Math.max(1, min) };
    case "superchat":
      return { kind: "superchat", user: "TestViewer", amountText: "$5.00", text: "great stream" };
    case "gesture":
      return { kind: "gesture", name: trigger.name };
    case "custom":
      return { kind: "custom", name: trigger.name, text: "test" };
    default:
      return { kind: trigger.kind, user: "TestViewer", amount: 1 };
  }
}

/** The list with the rule replaced in place when its id is there, else appended. */
export function saveRule(rules: readonly Rule[], rule: Rule): Rule[] {
  const at = rules.findIndex((r) => r.id === rule.id);
  if (at < 0) return [...rules, rule];
  return rules.map((r, i) => (i === at ? rule : r));
}

/** The rule as "Save rule" stores it: the name trimmed, or named after its trigger. */
export function finishedRule(rule: Rule): Rule {
  const name = rule.name.trim();
  return { ...rule, name: name === "" ? describeTrigger(rule.trigger) : name };
}

/** A typed minimum amount: the nearest whole number, at least 1; 1 for anything else. */
export function minimumAmount(text: string): number {
  const value = Math.round(Number(text));
  return Number.isFinite(value) && text.trim() !== "" ? Math.max(1, value) : 1;
}

/** A typed cooldown in seconds, held to 0 … 86,400; 0 for anything that is not a number. */
export function cooldownSeconds(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) && text.trim() !== "" ? Math.min(MAX_COOLDOWN, Math.max(0, value)) : 0;
}
