// Builds a design's bones, meshes, spring chains and look-at offset, in a fixed order.
import type { DesignSpec } from "../design-model";
import type { KitBone, KitMesh, KitSpring } from "../kit-types";
import { buildHeadwear, buildNeckwear } from "./accessories";
import { buildFace } from "./face";
import { buildHair } from "./hair";
import { buildHead } from "./head";
import { C, EYE_Y, HEAD_PIVOT, R } from "./head-shape";
import { KitBuilder } from "./kit-builder";
import { buildLimbs, buildTail } from "./limbs";
import { buildSkeleton, scaleHead } from "./skeleton";
import { buildEmblem, buildTorso, TorsoProfile } from "./torso";
import { scaleAbout, sub, type Vec3 } from "./vec";

export interface KitGeometry {
  bones: KitBone[];
  meshes: KitMesh[];
  springs: KitSpring[];
  /** The eyes' look-at offset from the head bone. */
  eyes: Vec3;
}

/** `materialFor` redirects a kit material to another material of the model (every kit material by default to itself). */
export function buildGeometry(spec: DesignSpec, materialFor?: (material: string) => string): KitGeometry {
  const kit = new KitBuilder(materialFor);
  const torso = new TorsoProfile(spec.shape.body, spec.outfit);
  buildSkeleton(kit);
  buildHead(kit, spec);
  buildTorso(kit, spec, torso);
  buildEmblem(kit, spec, torso);
  buildLimbs(kit, spec);
  buildTail(kit, spec, torso);
  buildFace(kit, spec);
  buildHeadwear(kit, spec);
  buildHair(kit, spec);
  buildNeckwear(kit, torso);
  const H = spec.shape.head;
  scaleHead(kit, H);
  const eyes = sub(scaleAbout(HEAD_PIVOT, H, [0, C[1] + EYE_Y, C[2] + R[2]]), kit.bone("Head").pos);
  return { bones: kit.bones, meshes: kit.meshes(), springs: kit.springs, eyes };
}
