import { afterEach, describe, expect, test } from "vitest";
import type { Rule, RuleTrigger } from "../../../bridge";
import { setLanguage } from "../../../i18n/i18n";
import {
  actionLabels,
  cooldownSeconds,
  defaultAction,
  defaultTrigger,
  describeAction,
  describeTrigger,
  finishedRule,
  minimumAmount,
  newRule,
  saveRule,
  testEventFor,
} from "./rules";

const OFFER = {
  motions: [{ id: "hop", label: "Hop" }],
  expressions: [{ id: "happy", label: "Happy" }],
};
const NOTHING = { motions: [], expressions: [] };

afterEach(() => setLanguage("en"));

describe("rules of the live events page", () => {
  test("a changed trigger kind starts from that kind's own fields", () => {
    const cases: [string, RuleTrigger][] = [
      ["command", { kind: "command", command: "!hello" }],
      ["contains", { kind: "contains", text: "" }],
      ["cheer", { kind: "cheer", min: 1 }],
      ["raid", { kind: "raid", min: 1 }],
      ["gesture", { kind: "gesture", name: "thumb_up" }],
      ["custom", { kind: "custom", name: "" }],
      ["follow", { kind: "follow" }],
      ["superchat", { kind: "superchat" }],
    ];
    for (const [kind, trigger] of cases) expect(defaultTrigger(kind), kind).toEqual(trigger);
  });

  test("new rules and actions take the character's first motion or expression", () => {
    const rule = newRule(OFFER, 1_700_000_000_000, () => 0.5);
    expect(rule).toEqual({
      id: `rule-${(1_700_000_000_000).toString(36)}-iiiiii`,
      name: "",
      enabled: true,
      trigger: { kind: "command", command: "!hello" },
      who: "everyone",
      cooldown: 5,
      actions: [{ type: "motion", id: "hop" }],
    });
    expect(newRule(NOTHING).actions).toEqual([{ type: "motion", id: "wave" }]);
    expect(newRule(NOTHING).id).toMatch(/^rule-[0-9a-z]+-[0-9a-z]{6}$/);
    expect(defaultAction("expression", OFFER)).toEqual({ type: "expression", id: "happy", seconds: 4 });
    expect(defaultAction("say", OFFER)).toEqual({ type: "say", text: "Thank you {user}!", seconds: 5 });
    expect(defaultAction("motion", NOTHING)).toEqual({ type: "motion", id: "" });
  });

  test("triggers and actions read as sentences, in the interface language", () => {
    const triggers: [RuleTrigger, string][] = [
      [{ kind: "command", command: "!hi" }, "Chat starts with !hi"],
      [{ kind: "command", command: "" }, "Chat starts with …"],
      [{ kind: "contains", text: "cat" }, "Chat contains “cat”"],
      [{ kind: "cheer", min: 100 }, "100+ bits"],
      [{ kind: "raid", min: 5 }, "Raid of 5+ viewers"],
      [{ kind: "gesture", name: "victory" }, "Peace sign"],
      [{ kind: "gesture", name: "wiggle" }, "wiggle"],
      [{ kind: "custom", name: "boss" }, "Custom event “boss”"],
      [{ kind: "follow" }, "New follower"],
      [{ kind: "mystery" }, "mystery"],
    ];
    for (const [trigger, text] of triggers) expect(describeTrigger(trigger)).toBe(text);

    const labels = actionLabels(OFFER);
    const actions: [Record<string, unknown>, string][] = [
      [{ type: "expression", id: "happy" }, "Look happy"],
      [{ type: "expression", id: "cross" }, "Look cross"],
      [{ type: "expression" }, "Look neutral"],
      [{ type: "motion", id: "hop" }, "Hop"],
      [{ type: "motion", id: "spin" }, "spin"],
      [{ type: "say", text: "Hi {user}" }, "Say “Hi {user}”"],
      [{ type: "dance" }, "dance"],
    ];
    for (const [action, text] of actions) expect(describeAction(action as never, labels)).toBe(text);

    setLanguage("vi");
    expect(describeTrigger({ kind: "command", command: "!hello" })).toBe("Chat bắt đầu bằng !hello");
    expect(finishedRule({ ...newRule(NOTHING), name: "   " }).name).toBe("Chat bắt đầu bằng !hello");
  });

  test("each trigger's Test event is one the back end accepts and the rule matches", () => {
    const cases: [RuleTrigger, Record<string, unknown>][] = [
      [{ kind: "command", command: "!hello" }, { kind: "chat", user: "TestViewer", text: "!hello test" }],
      [{ kind: "contains", text: "cat" }, { kind: "chat", user: "TestViewer", text: "so cat yes" }],
      [{ kind: "chat" }, { kind: "chat", user: "TestViewer", text: "hello!" }],
      [{ kind: "cheer", min: 50 }, { kind: "cheer", user: "TestViewer", amount: 50, text: "nice" }],
      [{ kind: "raid", min: 0 }, { kind: "raid", user: "TestStreamer", amount: 1 }],
      [{ kind: "superchat" }, { kind: "superchat", user: "TestViewer", amountText: "$5.00", text: "great stream" }],
      [{ kind: "gesture", name: "victory" }, { kind: "gesture", name: "victory" }],
      [{ kind: "custom", name: "boss" }, { kind: "custom", name: "boss", text: "test" }],
      [{ kind: "gift" }, { kind: "gift", user: "TestViewer", amount: 1 }],
    ];
    for (const [trigger, event] of cases) expect(testEventFor(trigger), trigger.kind).toEqual(event);
  });

  test("saving replaces a rule in place or appends it; an empty name becomes the trigger's description", () => {
    const a = { ...newRule(NOTHING), id: "a", name: "A" };
    const b = { ...newRule(NOTHING), id: "b", name: "B" };
    const c = { ...newRule(NOTHING), id: "c", name: "C" };
    expect(saveRule([a, b, c], { ...b, name: "B2" }).map((r) => r.name)).toEqual(["A", "B2", "C"]);
    expect(saveRule([a, b], c).map((r) => r.id)).toEqual(["a", "b", "c"]);
    const unnamed: Rule = { ...a, name: " ", trigger: { kind: "cheer", min: 10 } };
    expect(finishedRule(unnamed).name).toBe("10+ bits");
    expect(finishedRule({ ...a, name: "  Hype  " }).name).toBe("Hype");
  });

  test("typed numbers: the minimum amount is a whole number of at least 1, the cooldown 0 to 86,400", () => {
    const minimums: [string, number][] = [["0", 1], ["-4", 1], ["abc", 1], ["", 1], ["2.6", 3], ["500", 500], ["1e3", 1000]];
    for (const [text, value] of minimums) expect(minimumAmount(text), text).toBe(value);
    const cooldowns: [string, number][] = [["100000", 86400], ["-1", 0], ["x", 0], ["", 0], ["2.5", 2.5], ["86400", 86400]];
    for (const [text, value] of cooldowns) expect(cooldownSeconds(text), text).toBe(value);
  });
});
