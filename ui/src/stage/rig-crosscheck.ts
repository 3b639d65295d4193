// Reference checks between the records of a structurally sound rig document.
// The input may be the raw document (optional lists absent), so every list is read with a fallback.

interface LooseRig {
  params?: { id: string; min: number; max: number; default: number }[];
  bones?: { id: string; parent?: string; tip?: unknown }[];
  parts?: { id: string; bone: string; mask?: string; slot?: string; variant?: string }[];
  bindings?: { param: string; target: { bone?: string; part?: string } }[];
  ik?: { id: string; upper: string; lower: string; hand?: { bone: string } }[];
  physics?: { bone: string }[];
  slots?: { id: string; default: string; variants: { id: string }[] }[];
  expressions?: { id: string; values: Record<string, number> }[];
  motions?: { id: string; tracks: Record<string, unknown>; ik?: Record<string, unknown> }[];
  scene?: { hands?: { left?: { ik: string }; right?: { ik: string } } };
}

export function crossCheckRig(doc: LooseRig): string[] {
  const out: string[] = [];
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
      if (seen.has(id)) out.push(`duplicate ${kind} id "${id}"`);
      seen.add(id);
    }
  }

  const boneById = new Map(bones.map((b) => [b.id, b]));
  const earlier = new Set<string>();
  for (const b of bones) {
    if (b.parent !== undefined && !earlier.has(b.parent))
      out.push(`bone "${b.id}" must come after its parent "${b.parent}"`);
    earlier.add(b.id);
  }

  for (const p of params) {
    if (p.min >= p.max) out.push(`param "${p.id}" needs min < max`);
    if (p.default < p.min || p.default > p.max) out.push(`param "${p.id}" default is out of range`);
  }

  const partIds = new Set(parts.map((p) => p.id));
  const slotById = new Map(slots.map((s) => [s.id, s]));
  for (const p of parts) {
    if (!boneById.has(p.bone)) out.push(`part "${p.id}" uses unknown bone "${p.bone}"`);
    if (p.mask !== undefined) {
      if (p.mask === p.id) out.push(`part "${p.id}" cannot mask itself`);
      else if (!partIds.has(p.mask)) out.push(`part "${p.id}" uses unknown mask "${p.mask}"`);
    }
    if ((p.slot === undefined) !== (p.variant === undefined)) {
      out.push(`part "${p.id}" needs both slot and variant, or neither`);
    } else if (p.slot !== undefined) {
      const slot = slotById.get(p.slot);
      if (!slot) out.push(`part "${p.id}" uses unknown slot "${p.slot}"`);
      else if (!slot.variants.some((v) => v.id === p.variant))
        out.push(`part "${p.id}" uses unknown variant "${p.variant}" of slot "${p.slot}"`);
    }
  }

  for (const s of slots) {
    if (!s.variants.some((v) => v.id === s.default))
      out.push(`slot "${s.id}" default "${s.default}" is not one of its variants`);
  }

  const paramIds = new Set(params.map((p) => p.id));
  for (const b of doc.bindings ?? []) {
    if (!paramIds.has(b.param)) out.push(`binding uses unknown param "${b.param}"`);
    if (b.target.bone !== undefined && !boneById.has(b.target.bone))
      out.push(`binding targets unknown bone "${b.target.bone}"`);
    if (b.target.part !== undefined && !partIds.has(b.target.part))
      out.push(`binding targets unknown part "${b.target.part}"`);
  }

  for (const c of chains) {
    const upper = boneById.get(c.upper);
    const lower = boneById.get(c.lower);
    if (!upper || !lower) {
      out.push(`ik "${c.id}" uses an unknown bone`);
      continue;
    }
    if (lower.parent !== c.upper) out.push(`ik "${c.id}": "${c.lower}" must be a child of "${c.upper}"`);
    if (lower.tip === undefined) out.push(`ik "${c.id}": bone "${c.lower}" needs a tip`);
    if (c.hand) {
      const hand = boneById.get(c.hand.bone);
      if (!hand) out.push(`ik "${c.id}" uses unknown hand bone "${c.hand.bone}"`);
      else if (hand.parent !== c.lower) out.push(`ik "${c.id}": hand bone must be a child of "${c.lower}"`);
    }
  }

  for (const ph of doc.physics ?? []) {
    const bone = boneById.get(ph.bone);
    if (!bone) out.push(`physics uses unknown bone "${ph.bone}"`);
    else if (bone.tip === undefined) out.push(`physics bone "${ph.bone}" needs a tip`);
  }

  for (const e of expressions) {
    for (const param of Object.keys(e.values))
      if (!paramIds.has(param)) out.push(`expression "${e.id}" uses unknown param "${param}"`);
  }

  const chainIds = new Set(chains.map((c) => c.id));
  for (const m of motions) {
    for (const param of Object.keys(m.tracks))
      if (!paramIds.has(param)) out.push(`motion "${m.id}" uses unknown param "${param}"`);
    for (const chain of Object.keys(m.ik ?? {}))
      if (!chainIds.has(chain)) out.push(`motion "${m.id}" uses unknown ik "${chain}"`);
  }

  const hands = doc.scene?.hands;
  for (const side of ["left", "right"] as const) {
    const chain = hands?.[side]?.ik;
    if (chain !== undefined && !chainIds.has(chain)) out.push(`scene.hands.${side} uses unknown ik "${chain}"`);
  }
  return out;
}
