// The humanoid skeleton every design starts from, and growing the head with everything on it.
import type { KitBuilder } from "./kit-builder";
import { HEAD_PIVOT } from "./head-shape";
import { scaleAbout, type Vec3 } from "./vec";

const lowerFirst = (name: string) => name[0].toLowerCase() + name.slice(1);

export function buildSkeleton(kit: KitBuilder): void {
  kit.addBone("Root", null, [0, 0, 0]);
  const spine: [string, string, number][] = [["Hips", "Root", 0.3], ["Spine", "Hips", 0.36], ["Chest", "Spine", 0.43], ["Neck", "Chest", 0.52], ["Head", "Neck", 0.585]];
  for (const [name, parent, y] of spine) kit.addBone(name, parent, [0, y, 0], lowerFirst(name));
  for (const [side, s] of [["Left", 1], ["Right", -1]] as const) {
    const limbs: [string, string, Vec3][] = [
      ["Shoulder", "Chest", [s * 0.045, 0.5, 0]],
      ["UpperArm", `${side}Shoulder`, [s * 0.085, 0.5, 0]],
      ["LowerArm", `${side}UpperArm`, [s * 0.225, 0.5, 0]],
      ["Hand", `${side}LowerArm`, [s * 0.355, 0.5, 0]],
      ["UpperLeg", "Hips", [s * 0.045, 0.27, 0]],
      ["LowerLeg", `${side}UpperLeg`, [s * 0.045, 0.15, 0]],
      ["Foot", `${side}LowerLeg`, [s * 0.045, 0.045, 0]],
    ];
    for (const [name, parent, pos] of limbs) kit.addBone(side + name, parent, pos, lowerFirst(side + name));
  }
}

/**
 * Scales the head and everything that hangs from it (ears, hair, headwear, glasses) about the
 * head pivot: the bones below Head and every vertex carried by those bones alone.
 */
export function scaleHead(kit: KitBuilder, H: number): void {
  if (H === 1) return;
  const set = new Set(["Head"]);
  for (const bone of kit.bones) if (bone.parent !== null && set.has(bone.parent)) set.add(bone.name);
  for (const bone of kit.bones) if (set.has(bone.name) && bone.name !== "Head") bone.pos = scaleAbout(HEAD_PIVOT, H, bone.pos);
  for (const buffer of kit.allBuffers()) {
    const moved: boolean[] = [];
    buffer.skins.forEach((skin, v) => {
      if (!skin.every(([bone]) => set.has(bone))) return;
      moved[v] = true;
      buffer.scaleVertex(v, HEAD_PIVOT, H);
    });
    // Written out as mul does: this runs for every morphed vertex of the head.
    for (const deltas of buffer.morphs.values()) {
      deltas.forEach((d, v) => {
        if (moved[v]) deltas.set(v, [d[0] * H, d[1] * H, d[2] * H]);
      });
    }
  }
}
