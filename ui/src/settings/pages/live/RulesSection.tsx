import { useState } from "react";
import { invokeCommand, isDesktop, type Rule } from "../../../bridge";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Section, Toggle } from "../../widgets";
import { RuleEditor } from "./RuleEditor";
import { MAX_RULES, actionLabels, describeAction, describeTrigger, newRule, saveRule, testEventFor, type CharacterOffer } from "./rules";

const NOTHING: readonly { id: string; label: string }[] = [];

/** The motions and expressions of the character on stage. */
export function useCharacterOffer(): CharacterOffer {
  const motions = useSettings((s) => (Array.isArray(s.avatar?.motions) ? s.avatar.motions : NOTHING));
  const expressions = useSettings((s) => (Array.isArray(s.avatar?.expressions) ? s.avatar.expressions : NOTHING));
  return { motions, expressions };
}

export function RulesSection() {
  const rules = useSettings((s) => s.config.rules);
  const patch = useSettings((s) => s.patch);
  const offer = useCharacterOffer();
  const [editing, setEditing] = useState<Rule | null>(null);

  const save = (rule: Rule) => {
    patch({ rules: saveRule(rules, rule) });
    setEditing(null);
  };

  if (editing) return <RuleEditor rule={editing} offer={offer} onSave={save} onCancel={() => setEditing(null)} />;

  const labels = actionLabels(offer);
  const test = (rule: Rule) => {
    invokeCommand("trigger_event", { event: testEventFor(rule.trigger) }).catch(() => {});
  };
  return (
    <Section title="Rules">
      <table className="list rules">
        <thead>
          <tr>
            <th scope="col">{translate("On")}</th>
            <th scope="col">{translate("When")}</th>
            <th scope="col">{translate("The character will")}</th>
            <th scope="col" />
          </tr>
        </thead>
        <tbody>
          {rules.length === 0 && (
            <tr>
              <td colSpan={4} className="muted">
                {translate("No rules yet.")}
              </td>
            </tr>
          )}
          {rules.map((rule) => (
            <tr key={rule.id}>
              <td>
                <Toggle value={rule.enabled} onChange={(enabled) => save({ ...rule, enabled })} label="Enable {0}" labelValues={[rule.name]} />
              </td>
              <td>
                {describeTrigger(rule.trigger)}
                {rule.cooldown > 0 && <span className="muted">{` ${translate("· every")} ${rule.cooldown} ${translate("s at most")}`}</span>}
              </td>
              <td>{rule.actions.map((action) => describeAction(action, labels)).join(translate(", then "))}</td>
              <td className="actions">
                <button type="button" className="btn small" disabled={!isDesktop} onClick={() => test(rule)}>
                  {translate("Test")}
                </button>
                <button type="button" className="btn small" onClick={() => setEditing(rule)}>
                  {translate("Edit")}
                </button>
                <button type="button" className="btn small danger" onClick={() => patch({ rules: rules.filter((r) => r.id !== rule.id) })}>
                  {translate("Delete")}
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="act">
        <button type="button" className="btn primary" disabled={rules.length >= MAX_RULES} onClick={() => setEditing(newRule(offer))}>
          {translate("Add a rule")}
        </button>
      </p>
    </Section>
  );
}
