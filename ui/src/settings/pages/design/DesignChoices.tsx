import { DEFAULT_DESIGN, DESIGN_PRESETS, DESIGN_SHAPE_RANGES, type DesignSpec } from "../../../design-build";
import { translate } from "../../../i18n/i18n";
import { Chips, ColourInput, Row, Section, Slider, Toggle } from "../../widgets";
import {
  COLOUR_LABELS,
  HAIR_CHOICE,
  MARKINGS_CHOICE,
  PROPORTION_LABELS,
  SHAPE_CHOICES,
  WEARING_CHOICES,
  isUsualShape,
  proportion,
  randomDesign,
  withColour,
  type ChoiceRow,
  type DesignEdit,
} from "./design-edit";

export interface DesignChoicesProps {
  design: DesignSpec;
  edit: (change: DesignEdit) => void;
  replace: (design: DesignSpec) => void;
}

function ChoiceRowView({ row, design, edit }: { row: ChoiceRow; design: DesignSpec; edit: (change: DesignEdit) => void }) {
  return (
    <Row label={row.label} hint={row.hint}>
      <Chips value={design[row.key]} options={row.options} onChange={(value) => edit({ [row.key]: value })} />
    </Row>
  );
}

/** Everything the character is made of: presets, shape, sizes, clothes and colours. */
export function DesignChoices({ design, edit, replace }: DesignChoicesProps) {
  const keepName = (spec: DesignSpec) => replace({ ...spec, name: design.name });
  return (
    <>
      <Section title="Start from">
        <div className="chips">
          {DESIGN_PRESETS.map((preset) => (
            <button key={preset.id} type="button" className="chip" onClick={() => keepName(preset.spec)}>
              {translate(preset.label)}
            </button>
          ))}
          <button type="button" className="chip" onClick={() => replace(randomDesign(design.name))}>
            {translate("Surprise me")}
          </button>
        </div>
      </Section>

      <Section title="Shape">
        {SHAPE_CHOICES.map((row) => (
          <ChoiceRowView key={row.key} row={row} design={design} edit={edit} />
        ))}
        <Row label="Fluffy cheeks">
          <Toggle value={design.cheekFluff} onChange={(cheekFluff) => edit({ cheekFluff })} label="Fluffy cheeks" />
        </Row>
        <ChoiceRowView row={MARKINGS_CHOICE} design={design} edit={edit} />
        <ChoiceRowView row={HAIR_CHOICE} design={design} edit={edit} />
      </Section>

      <Section title="Proportions">
        {PROPORTION_LABELS.map(({ key, label }) => (
          <Row key={key} label={label}>
            <Slider
              value={design.shape[key]}
              min={DESIGN_SHAPE_RANGES[key][0]}
              max={DESIGN_SHAPE_RANGES[key][1]}
              step={0.01}
              onChange={(factor) => edit({ shape: { ...design.shape, [key]: factor } })}
              label={label}
              format={proportion}
            />
          </Row>
        ))}
        <Row label="Usual proportions" hint="Put every size back to 100%.">
          <button type="button" className="btn" disabled={isUsualShape(design.shape)} onClick={() => edit({ shape: { ...DEFAULT_DESIGN.shape } })}>
            {translate("Reset")}
          </button>
        </Row>
      </Section>

      <Section title="Wearing">
        {WEARING_CHOICES.map((row) => (
          <ChoiceRowView key={row.key} row={row} design={design} edit={edit} />
        ))}
      </Section>

      <Section title="Colours">
        <div className="swatches">
          {COLOUR_LABELS.map(({ key, label }) => (
            <div key={key} className="swatch">
              <ColourInput value={design.colors[key]} label={translate(label)} onChange={(colour) => edit(withColour(design, key, colour))} />
              <span>{translate(label)}</span>
            </div>
          ))}
        </div>
        <Row label="Start over" hint="Back to the fox everyone starts with. The name is kept.">
          <button type="button" className="btn" onClick={() => keepName(DEFAULT_DESIGN)}>
            {translate("Start over")}
          </button>
        </Row>
      </Section>
    </>
  );
}
