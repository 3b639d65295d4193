import type { StateReport } from "../../../avatar/types";
import { translate } from "../../../stage/i18n";
import { useSettings } from "../../store";
import { Chips, ColourInput, Row, Section } from "../../widgets";

const NEUTRAL = "__none";

/** Outfit, colours, expression and motions of the character on stage, straight from its state report. */
export function CharacterLook({ avatar }: { avatar: StateReport }) {
  const send = useSettings((s) => s.send);
  return (
    <>
      {avatar.slots.length > 0 && (
        <Section title="Outfit">
          {avatar.slots.map((slot) => (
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
      {avatar.palette.length > 0 && (
        <Section title="Colours">
          <div className="swatches">
            {avatar.palette.map((entry) => (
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
          options={[{ value: NEUTRAL, label: "Neutral" }, ...avatar.expressions.map((e) => ({ value: e.id, label: e.label }))]}
          onChange={(id) => send({ type: "expression", id: id === NEUTRAL ? null : id })}
        />
      </Section>
      <Section title="Play a motion">
          <div className="chips">
            {avatar.motions.map((motion) => (
              <button key={motion.id} type="button" className="chip" onClick={() => send({ type: "motion", id: motion.id })}>
                {motion.label}
              </button>
            ))}
        </div>
      </Section>
    </>
  );
}
