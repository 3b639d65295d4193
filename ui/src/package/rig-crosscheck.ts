// Reference checks between the records of a structurally sound rig document.
// The input may be the raw document (optional lists absent), so every list is read with a fallback.
import { z } from "./zod";

const text = z.string();
const list = <T extends z.ZodType>(item: T) => z.array(item).optional();

/**
 * What the checks read. The schema does not look inside a list longer than its limit, so a raw
 * document can still hide a malformed record there; such a document is not cross-checked.
 */
const LooseRigShape = z.object({
  params: list(z.object({ id: text, min: z.number(), max: z.number(), default: z.number() })),
  bones: list(z.object({ id: text, parent: text.optional(), tip: z.unknown().optional() })),
  parts: list(z.object({ id: text, bone: text, mask: text.optional(), slot: text.optional(), variant: text.optional() })),
  bindings: list(z.object({ param: text, target: z.object({ bone: text.optional(), part: text.optional() }) })),
  ik: list(z.object({ id: text, upper: text, lower: text, hand: z.object({ bone: text }).optional() })),
  physics: list(z.object({ bone: text })),
  slots: list(z.object({ id: text, default: text, variants: z.array(z.object({ id: text })) })),
  expressions: list(z.object({ id: text, values: z.record(text, z.unknown()) })),
  motions: list(z.object({ id: text, tracks: z.record(text, z.unknown()), ik: z.record(text, z.unknown()).optional() })),
  scene: z.object({ hands: z.object({ left: z.object({ ik: text }).optional(), right: z.object({ ik: text }).optional() }).optional() }).optional(),
});

type LooseRig = z.output<typeof LooseRigShape>;

const ENOUGH = Symbol("enough messages");

/** The cross-check messages in their order, at most `limit` of them. */
export function crossCheckRig(doc: unknown, limit = Infinity): string[] {
  const out: string[] = [];
  if (!LooseRigShape.validate(doc)) return out;
  try {
    checkInto(doc, (message) => {
      out.push(message);
      if (out.length >= limit) throw ENOUGH;
    });
  } catch (e) {
    if (e !== ENOUGH) throw e;
  }
  return out;
}

function checkInto(doc: LooseRig, report: (message: string) => void): void {
  const params = doc.params ?? [];
  const bones = doc.bones ?? [];
  const parts = doc.parts ?? [];
  const chains = doc.ik ?? [];
  const slots = doc.slots ?? [];
  const expressions = doc.expressions ?? [];
  const motions = doc.motions ?? [];

  const lists: [string, { id: string }[]][] = [
    ["bone", bones],
    ["part", parts],
    ["param", params],
    ["ik", chains],
    ["slot", slots],
    ["expression", expressions],
    ["motion", motions],
  ];
  for (const [kind, list] of lists) {
    const seen = new Set<string>();
    for (const { id } of list) {
      if (seen.has(id)) report(`duplicate ${kind} id "${id}"`);
      seen.add(id);
    }
  }

  const boneById = new Map(bones.map((b) => [b.id, b]));
  const earlier = new Set<string>();
  for (const b of bones) {
    if (b.parent !== undefined && !earlier.has(b.parent))
      report(`bone "${b.id}" must come after its parent "${b.parent}"`);
    earlier.add(b.id);
  }

  for (const p of params) {
    if (p.min >= p.max) report(`param "${p.id}" needs min < max`);
    if (p.default < p.min || p.default > p.max) report(`param "${p.id}" default is out of range`);
  }

  const partIds = new Set(parts.map((p) => p.id));
  const slotById = new Map(slots.map((s) => [s.id, s]));
  for (const p of parts) {
    if (!boneById.has(p.bone)) report(`part "${p.id}" uses unknown bone "${p.bone}"`);
    if (p.mask !== undefined) {
      if (p.mask === p.id) report(`part "${p.id}" cannot mask itself`);
      else if (!partIds.has(p.mask)) report(`part "${p.id}" uses unknown mask "${p.mask}"`);
    }
    if ((p.slot === undefined) !== (p.variant === undefined)) {
      report(`part "${p.id}" needs both slot and variant, or neither`);
    } else if (p.slot !== undefined) {
      const slot = slotById.get(p.slot);
      if (!slot) report(`part "${p.id}" uses unknown slot "${p.slot}"`);
      else if (!slot.variants.some((v) => v.id === p.variant))
        report(`part "${p.id}" uses unknown variant "${p.variant}" of slot "${p.slot}"`);
    }
  }

  for (const s of slots) {
    if (!s.variants.some((v) => v.id === s.default))
      report(`slot "${s.id}" default "${s.default}" is not one of its variants`);
  }

  const paramIds = new Set(params.map((p) => p.id));
  for (const b of doc.bindings ?? []) {
    if (!paramIds.has(b.param)) report(`binding uses unknown param "${b.param}"`);
    if (b.target.bone !== undefined && !boneById.has(b.target.bone))
      report(`binding targets unknown bone "${b.target.bone}"`);
    if (b.target.part !== undefined && !partIds.has(b.target.part))
      report(`binding targets unknown part "${b.target.part}"`);
  }

  for (const c of chains) {
    const upper = boneById.get(c.upper);
    const lower = boneById.get(c.lower);
    if (!upper || !lower) {
      report(`ik "${c.id}" uses an unknown bone`);
      continue;
    }
    if (lower.parent !== c.upper) report(`ik "${c.id}": "${c.lower}" must be a child of "${c.upper}"`);
    if (lower.tip === undefined) report(`ik "${c.id}": bone "${c.lower}" needs a tip`);
    if (c.hand) {
      const hand = boneById.get(c.hand.bone);
      if (!hand) report(`ik "${c.id}" uses unknown hand bone "${c.hand.bone}"`);
      else if (hand.parent !== c.lower) report(`ik "${c.id}": hand bone must be a child of "${c.lower}"`);
    }
  }

  for (const ph of doc.physics ?? []) {
    const bone = boneById.get(ph.bone);
    if (!bone) report(`physics uses unknown bone "${ph.bone}"`);
    else if (bone.tip === undefined) report(`physics bone "${ph.bone}" needs a tip`);
  }

  for (const e of expressions) {
    for (const param of Object.keys(e.values))
      if (!paramIds.has(param)) report(`expression "${e.id}" uses unknown param "${param}"`);
  }

  const chainIds = new Set(chains.map((c) => c.id));
  for (const m of motions) {
    for (const param of Object.keys(m.tracks))
      if (!paramIds.has(param)) report(`motion "${m.id}" uses unknown param "${param}"`);
    for (const chain of Object.keys(m.ik ?? {}))
      if (!chainIds.has(chain)) report(`motion "${m.id}" uses unknown ik "${chain}"`);
  }

  const hands = doc.scene?.hands;
  for (const side of ["left", "right"] as const) {
    const chain = hands?.[side]?.ik;
    if (chain !== undefined && !chainIds.has(chain)) report(`scene.hands.${side} uses unknown ik "${chain}"`);
  }
}
