import type { StateReport } from "../../../avatar/types";
import { translate } from "../../../i18n/i18n";
import { useSettings } from "../../store";
import { Chips, ColourInput, Row, Section } from "../../widgets";

const NEUTRAL = "__none";

/** A list of the report, or none: the report comes from another page and is not checked on its way. */
function listOf<T>(value: readonly T[] | undefined): readonly T[] {
  return Array.isArray(value) ? value : [];
}

/** Outfit, colours, expression and motions of the character on stage, straight from its state report. */
export function CharacterLook({ avatar }: { avatar: StateReport }) {
  const send = useSettings((s) => s.send);
  const slots = listOf(avatar.slots);
  const palette = listOf(avatar.palette);
  const expressions = listOf(avatar.expressions);
  const motions = listOf(avatar.motions);
  return (
    <>
      {slots.length > 0 && (
        <Section title="Outfit">
          {slots.map((slot) => (
            <Row key={slot.id} label={slot.label}>
              <Chips
                value={slot.value}
                options={slot.variants.map((v) => ({ value: v.id, label: v.label }))}
                onChange={(variant) => send({ type: "slot", slot: slot.id, variant })}
              />
            </Row>
          ))}
        </Section>
      )}
      {palette.length > 0 && (
        <Section title="Colours">
          <div className="swatches">
            {palette.map((entry) => (
              <div key={entry.key} className="swatch">
                <ColourInput value={entry.value} label={entry.label} onChange={(value) => send({ type: "color", key: entry.key, value })} />
                <span>{entry.label}</span>
                {entry.value.toLowerCase() !== entry.default.toLowerCase() && (
                  <button type="button" className="btn small" onClick={() => send({ type: "color", key: entry.key, value: null })}>
                    {translate("Reset")}
                  </button>
                )}
              </div>
            ))}
          </div>
        </Section>
      )}
      <Section title="Expression">
        <Chips
          value={avatar.expression ?? NEUTRAL}
          options={[{ value: NEUTRAL, label: "Neutral" }, ...expressions.map((e) => ({ value: e.id, label: e.label }))]}
          onChange={(id) => send({ type: "expression", id: id === NEUTRAL ? null : id })}
        />
      </Section>
      <Section title="Play a motion">
          <div className="chips">
            {motions.map((motion) => (
              <button key={motion.id} type="button" className="chip" onClick={() => send({ type: "motion", id: motion.id })}>
                {motion.label}
              </button>
            ))}
        </div>
      </Section>
    </>
  );
}
