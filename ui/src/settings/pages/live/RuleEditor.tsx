import { useState } from "react";
import type { Audience, Rule, RuleAction, RuleTrigger } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { DraftField, Row, Section, Select } from "../../widgets";
import {
  ACTION_OPTIONS,
  AUDIENCE_OPTIONS,
  CHAT_KINDS,
  GESTURE_OPTIONS,
  MAX_COOLDOWN,
  MAX_RULE_ACTIONS,
  TRIGGER_OPTIONS,
  cooldownSeconds,
  defaultAction,
  defaultTrigger,
  finishedRule,
  minimumAmount,
  type CharacterOffer,
  type Option,
} from "./rules";

export interface RuleEditorProps {
  rule: Rule;
  offer: CharacterOffer;
  onSave: (rule: Rule) => void;
  onCancel: () => void;
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The character's choices, plus the stored one when the character does not offer it. */
function choicesWith(items: readonly { id: string; label: string }[], current: string): Option[] {
  const options = items.map((item) => ({ value: item.id, label: item.label }));
  if (current !== "" && !options.some((option) => option.value === current)) options.push({ value: current, label: current });
  return options;
}

// Works on a copy: nothing reaches the settings before "Save rule".
export function RuleEditor({ rule, offer, onSave, onCancel }: RuleEditorProps) {
  const [draft, setDraft] = useState<Rule>(rule);
  const change = (part: Partial<Rule>) => setDraft((d) => ({ ...d, ...part }));
  const setTrigger = (part: Partial<RuleTrigger>) => setDraft((d) => ({ ...d, trigger: { ...d.trigger, ...part } }));
  const setAction = (index: number, action: RuleAction) =>
    setDraft((d) => ({ ...d, actions: d.actions.map((a, i) => (i === index ? action : a)) }));
  const trigger = draft.trigger;

  return (
    <Section title={rule.name !== "" ? <>{translate("Edit “{0}”", rule.name)}</> : "New rule"}>
      <Row label="Name">
        <input type="text" aria-label={translate("Rule name")} maxLength={60} value={draft.name} onChange={(e) => change({ name: e.target.value })} />
      </Row>
      <Row label="When">
        <Select value={trigger.kind} options={TRIGGER_OPTIONS} onChange={(kind) => change({ trigger: defaultTrigger(kind) })} label="Trigger" />
        {trigger.kind === "command" && (
          <input type="text" aria-label={translate("Command")} maxLength={40} value={textOf(trigger.command)} onChange={(e) => setTrigger({ command: e.target.value })} />
        )}
        {trigger.kind === "contains" && (
          <input type="text" aria-label={translate("Text to look for")} maxLength={60} value={textOf(trigger.text)} onChange={(e) => setTrigger({ text: e.target.value })} />
        )}
        {(trigger.kind === "cheer" || trigger.kind === "raid") && (
          <DraftField
            type="number"
            className="narrow"
            aria-label={translate("Minimum amount")}
            min={1}
            value={String(trigger.min ?? 1)}
            onEdit={(text) => setTrigger({ min: minimumAmount(text) })}
          />
        )}
        {trigger.kind === "gesture" && (
          <Select value={textOf(trigger.name)} options={GESTURE_OPTIONS} onChange={(name) => setTrigger({ name })} label="Gesture" />
        )}
        {trigger.kind === "custom" && (
          <input type="text" aria-label={translate("Event name")} maxLength={40} value={textOf(trigger.name)} onChange={(e) => setTrigger({ name: e.target.value })} />
        )}
      </Row>
      {CHAT_KINDS.has(trigger.kind) && (
        <Row label="Who can trigger it">
          <Select value={draft.who} options={AUDIENCE_OPTIONS} onChange={(who) => change({ who: who as Audience })} label="Audience" />
        </Row>
      )}
      <Row label="Wait before it can fire again" hint="Stops chat from spamming it.">
        <DraftField
          type="number"
          className="narrow"
          aria-label={translate("Cooldown in seconds")}
          min={0}
          max={MAX_COOLDOWN}
          value={String(draft.cooldown)}
          onEdit={(text) => change({ cooldown: cooldownSeconds(text) })}
        />
        <span className="muted">{translate("seconds")}</span>
      </Row>
      {draft.actions.map((action, index) => (
        <Row key={index} label={index === 0 ? "Then" : "And"}>
          <Select value={action.type} options={ACTION_OPTIONS} onChange={(type) => setAction(index, defaultAction(type, offer))} label="Action" />
          {action.type === "motion" && (
            <Select
              value={textOf(action.id)}
              options={choicesWith(offer.motions, textOf(action.id))}
              onChange={(id) => setAction(index, { ...action, id })}
              label="Motion"
            />
          )}
          {action.type === "expression" && (
            <Select
              value={textOf(action.id)}
              options={choicesWith(offer.expressions, textOf(action.id))}
              onChange={(id) => setAction(index, { ...action, id })}
              label="Expression"
            />
          )}
          {action.type === "say" && (
            <input
              type="text"
              aria-label={translate("Text to say")}
              maxLength={200}
              value={textOf(action.text)}
              onChange={(e) => setAction(index, { ...action, text: e.target.value })}
            />
          )}
          <button
            type="button"
            className="btn small"
            aria-label={translate("Remove action")}
            onClick={() => setDraft((d) => ({ ...d, actions: d.actions.filter((_, i) => i !== index) }))}
          >
            {translate("Remove")}
          </button>
        </Row>
      ))}
      <Row
        label={
          <span className="muted">
            {translate("In “say”, use")} <code>{"{user}"}</code>, <code>{"{text}"}</code> {translate("and")} <code>{"{amount}"}</code>{" "}
            {translate("for the viewer’s name, message and number.")}
          </span>
        }
      >
        <button
          type="button"
          className="btn"
          disabled={draft.actions.length >= MAX_RULE_ACTIONS}
          onClick={() => setDraft((d) => ({ ...d, actions: [...d.actions, defaultAction("motion", offer)] }))}
        >
          {translate("Add action")}
        </button>
      </Row>
      <div className="buttons">
        <button type="button" className="btn" onClick={onCancel}>
          {translate("Cancel")}
        </button>
        <button type="button" className="btn primary" disabled={draft.actions.length === 0} onClick={() => onSave(finishedRule(draft))}>
          {translate("Save rule")}
        </button>
      </div>
    </Section>
  );
}
