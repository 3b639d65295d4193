// The 2D rig: parameters drive bindings, bindings move bones and parts, two-bone IK bends the arms,
// spring physics swings loose bones, and every visible part's vertex grid is placed in canvas space.
// `update` allocates nothing; all state lives in typed arrays built once.
import { DEG, clamp, curveAt, lerpAngle, wrapAngle, type Curve } from "../../common/math";
import { BONE_PROPS, PART_PROPS, type RigDocument } from "../../package/schema";

export interface ParamDef {
  readonly id: string;
  readonly min: number;
  readonly max: number;
  readonly default: number;
}

/** One part's drawing state; the arrays are written in place and never replaced. */
export class RigPart {
  opacity = 1;
  visible = true;
  constructor(
    readonly id: string,
    readonly image: string,
    readonly z: number,
    readonly rect: readonly [number, number, number, number],
    readonly cols: number,
    readonly rows: number,
    readonly uvs: Float32Array,
    readonly rest: Float32Array,
    readonly vertices: Float32Array,
    readonly indices: Uint16Array,
    readonly baseOpacity: number,
    readonly mask?: string,
    readonly slot?: string,
    readonly variant?: string,
  ) {}
  get vertexCount(): number {
    return (this.cols + 1) * (this.rows + 1);
  }
}

const ROLE_NONE = 0;
const ROLE_UPPER = 1;
const ROLE_LOWER = 2;
const ROLE_HAND = 3;
const BONE_SLOTS = 5;
const PART_SLOTS = 9;
const BONE_NEUTRAL = [0, 0, 0, 1, 1];
const PART_NEUTRAL = [0, 0, 0, 1, 1, 1, 0, 0, 0];
const MAX_PHYSICS_STEPS = 8;
const PHYSICS_STEP = 1 / 120;
const MAX_PHYSICS_TIME = 0.1;

export function physicsSteps(dt: number): number {
  return dt <= 0 ? 0 : Math.min(MAX_PHYSICS_STEPS, Math.max(1, Math.ceil(dt / PHYSICS_STEP)));
}

export class Rig {
  readonly parts: readonly RigPart[];
  readonly paramDefs: readonly ParamDef[];

  private readonly paramIndex = new Map<string, number>();
  private readonly paramValue: Float32Array;
  private readonly paramMin: Float32Array;
  private readonly paramMax: Float32Array;

  private readonly boneCount: number;
  private readonly boneParent: Int32Array;
  private readonly restX: Float64Array;
  private readonly restY: Float64Array;
  private readonly tipX: Float64Array;
  private readonly tipY: Float64Array;
  private readonly restDir: Float64Array;
  private readonly boneProps: Float32Array;
  private readonly world: Float64Array;
  private readonly boneChain: Int32Array;
  private readonly boneRole: Uint8Array;
  private readonly bonePhysics: Int32Array;

  private readonly chainIndex = new Map<string, number>();
  private readonly chainBend: Float64Array;
  private readonly chainHandAngle: Float64Array;
  private readonly chainL1: Float64Array;
  private readonly chainL2: Float64Array;
  private readonly chainTargetX: Float64Array;
  private readonly chainTargetY: Float64Array;
  private readonly chainWeight: Float64Array;
  private readonly upperDir: Float64Array;
  private readonly lowerDir: Float64Array;

  private readonly physStiffness: Float64Array;
  private readonly physDamping: Float64Array;
  private readonly physMaxAngle: Float64Array;
  private readonly physGravity: Float64Array;
  private readonly physPX: Float64Array;
  private readonly physPY: Float64Array;
  private readonly physVX: Float64Array;
  private readonly physVY: Float64Array;
  private readonly physReady: Uint8Array;

  private readonly slotVariants = new Map<string, ReadonlySet<string>>();
  private readonly slotChoice = new Map<string, string>();

  private readonly partBone: Int32Array;
  private readonly partPivotX: Float64Array;
  private readonly partPivotY: Float64Array;
  private readonly partProps: Float32Array;

  private readonly bindingParam: Int32Array;
  private readonly bindingSlot: Int32Array;
  private readonly bindingOnPart: Uint8Array;
  private readonly bindingMul: Uint8Array;
  private readonly bindingCurve: Curve[];

  // Scratch transform of a part, reused every frame.
  private readonly m = new Float64Array(6);

  constructor(doc: RigDocument) {
    this.paramDefs = doc.params.map((p) => ({ id: p.id, min: p.min, max: p.max, default: p.default }));
    const np = doc.params.length;
    this.paramValue = new Float32Array(np);
    this.paramMin = new Float32Array(np);
    this.paramMax = new Float32Array(np);
    doc.params.forEach((p, i) => {
      this.paramIndex.set(p.id, i);
      this.paramMin[i] = p.min;
      this.paramMax[i] = p.max;
      this.paramValue[i] = p.default;
    });

    const nb = (this.boneCount = doc.bones.length);
    const boneIndex = new Map<string, number>();
    this.boneParent = new Int32Array(nb).fill(-1);
    this.restX = new Float64Array(nb);
    this.restY = new Float64Array(nb);
    this.tipX = new Float64Array(nb);
    this.tipY = new Float64Array(nb);
    this.restDir = new Float64Array(nb);
    this.boneProps = new Float32Array(nb * BONE_SLOTS);
    this.world = new Float64Array(nb * 6);
    this.boneChain = new Int32Array(nb).fill(-1);
    this.boneRole = new Uint8Array(nb);
    this.bonePhysics = new Int32Array(nb).fill(-1);
    doc.bones.forEach((b, i) => {
      boneIndex.set(b.id, i);
      const parent = b.parent === undefined ? -1 : (boneIndex.get(b.parent) ?? -1);
      this.boneParent[i] = parent;
      const [px, py] = parent < 0 ? [0, 0] : doc.bones[parent].pivot;
      this.restX[i] = b.pivot[0] - px;
      this.restY[i] = b.pivot[1] - py;
      if (b.tip) {
        this.tipX[i] = b.tip[0] - b.pivot[0];
        this.tipY[i] = b.tip[1] - b.pivot[1];
      }
      this.restDir[i] = Math.atan2(this.tipY[i], this.tipX[i]);
    });
    const bone = (id: string) => boneIndex.get(id) ?? -1;

    const nc = doc.ik.length;
    this.chainBend = new Float64Array(nc);
    this.chainHandAngle = new Float64Array(nc);
    this.chainL1 = new Float64Array(nc);
    this.chainL2 = new Float64Array(nc);
    this.chainTargetX = new Float64Array(nc);
    this.chainTargetY = new Float64Array(nc);
    this.chainWeight = new Float64Array(nc);
    this.upperDir = new Float64Array(nc);
    this.lowerDir = new Float64Array(nc);
    doc.ik.forEach((c, i) => {
      this.chainIndex.set(c.id, i);
      const upper = bone(c.upper);
      const lower = bone(c.lower);
      this.chainBend[i] = c.bend;
      this.chainHandAngle[i] = (c.hand?.angle ?? 0) * DEG;
      this.chainL1[i] = Math.hypot(this.restX[lower], this.restY[lower]);
      this.chainL2[i] = Math.hypot(this.tipX[lower], this.tipY[lower]);
      const lowerDoc = doc.bones[lower];
      const tip = lowerDoc.tip ?? lowerDoc.pivot;
      this.chainTargetX[i] = tip[0];
      this.chainTargetY[i] = tip[1];
      this.restDir[upper] = Math.atan2(this.restY[lower], this.restX[lower]);
      this.assignRole(upper, i, ROLE_UPPER);
      this.assignRole(lower, i, ROLE_LOWER);
      if (c.hand) this.assignRole(bone(c.hand.bone), i, ROLE_HAND);
    });

    const nph = doc.physics.length;
    this.physStiffness = new Float64Array(nph);
    this.physDamping = new Float64Array(nph);
    this.physMaxAngle = new Float64Array(nph);
    this.physGravity = new Float64Array(nph);
    this.physPX = new Float64Array(nph);
    this.physPY = new Float64Array(nph);
    this.physVX = new Float64Array(nph);
    this.physVY = new Float64Array(nph);
    this.physReady = new Uint8Array(nph);
    doc.physics.forEach((p, i) => {
      this.bonePhysics[bone(p.bone)] = i;
      this.physStiffness[i] = p.stiffness;
      this.physDamping[i] = p.damping;
      this.physMaxAngle[i] = p.maxAngle * DEG;
      this.physGravity[i] = p.gravity ?? 0;
    });

    for (const s of doc.slots) {
      this.slotVariants.set(s.id, new Set(s.variants.map((v) => v.id)));
      this.slotChoice.set(s.id, s.default);
    }

    const nparts = doc.parts.length;
    const partIndex = new Map<string, number>();
    this.partBone = new Int32Array(nparts);
    this.partPivotX = new Float64Array(nparts);
    this.partPivotY = new Float64Array(nparts);
    this.partProps = new Float32Array(nparts * PART_SLOTS);
    this.parts = doc.parts.map((p, i) => {
      partIndex.set(p.id, i);
      const [x, y, w, h] = p.rect;
      const [cols, rows] = p.mesh ?? [1, 1];
      const pivot = p.pivot ?? [x + w / 2, y + h / 2];
      const b = bone(p.bone);
      this.partBone[i] = b;
      this.partPivotX[i] = pivot[0] - doc.bones[b].pivot[0];
      this.partPivotY[i] = pivot[1] - doc.bones[b].pivot[1];
      const count = (cols + 1) * (rows + 1);
      const uvs = new Float32Array(count * 2);
      const rest = new Float32Array(count * 2);
      for (let r = 0, k = 0; r <= rows; r++) {
        for (let c = 0; c <= cols; c++, k += 2) {
          const u = c / cols;
          const v = r / rows;
          uvs[k] = u;
          uvs[k + 1] = v;
          rest[k] = x + u * w - pivot[0];
          rest[k + 1] = y + v * h - pivot[1];
        }
      }
      const indices = new Uint16Array(cols * rows * 6);
      for (let r = 0, k = 0; r < rows; r++) {
        for (let c = 0; c < cols; c++, k += 6) {
          const n = r * (cols + 1) + c;
          indices.set([n, n + 1, n + cols + 1, n + 1, n + cols + 2, n + cols + 1], k);
        }
      }
      return new RigPart(p.id, p.image, p.z, p.rect, cols, rows, uvs, rest, new Float32Array(count * 2), indices,
        p.opacity ?? 1, p.mask, p.slot, p.variant);
    });

    const nbind = doc.bindings.length;
    this.bindingParam = new Int32Array(nbind);
    this.bindingSlot = new Int32Array(nbind);
    this.bindingOnPart = new Uint8Array(nbind);
    this.bindingMul = new Uint8Array(nbind);
    this.bindingCurve = [];
    doc.bindings.forEach((b, i) => {
      this.bindingParam[i] = this.paramIndex.get(b.param) ?? -1;
      const prop = b.target.prop;
      if ("part" in b.target) {
        this.bindingOnPart[i] = 1;
        this.bindingSlot[i] = (partIndex.get(b.target.part) ?? 0) * PART_SLOTS + PART_PROPS.indexOf(prop as never);
      } else {
        this.bindingSlot[i] = bone(b.target.bone) * BONE_SLOTS + BONE_PROPS.indexOf(prop as never);
      }
      const multiplies = prop === "scaleX" || prop === "scaleY" || prop === "opacity";
      this.bindingMul[i] = (b.mode ?? (multiplies ? "mul" : "add")) === "mul" ? 1 : 0;
      this.bindingCurve.push(b.curve);
    });

    this.update(0);
  }

  private assignRole(boneIdx: number, chain: number, role: number): void {
    if (boneIdx < 0) return;
    this.boneChain[boneIdx] = chain;
    this.boneRole[boneIdx] = role;
  }

  hasParam(id: string): boolean {
    return this.paramIndex.has(id);
  }

  getParam(id: string): number | undefined {
    const i = this.paramIndex.get(id);
    return i === undefined ? undefined : this.paramValue[i];
  }

  setParam(id: string, value: number): void {
    const i = this.paramIndex.get(id);
    if (i === undefined || !Number.isFinite(value)) return;
    this.paramValue[i] = clamp(value, this.paramMin[i], this.paramMax[i]);
  }

  setIK(chain: string, x: number, y: number, weight: number): void {
    const i = this.chainIndex.get(chain);
    if (i === undefined || !Number.isFinite(x) || !Number.isFinite(y)) return;
    this.chainTargetX[i] = x;
    this.chainTargetY[i] = y;
    this.chainWeight[i] = Number.isFinite(weight) ? clamp(weight, 0, 1) : 0;
  }

  getSlot(slot: string): string | undefined {
    return this.slotChoice.get(slot);
  }

  setSlot(slot: string, variant: string): boolean {
    if (!this.slotVariants.get(slot)?.has(variant)) return false;
    this.slotChoice.set(slot, variant);
    return true;
  }

  /** World transform of a bone as [a, b, c, d, tx, ty]; for inspection and tests. */
  boneWorld(index: number): Float64Array {
    return this.world.subarray(index * 6, index * 6 + 6);
  }

  update(dt: number): void {
    this.resetProps();
    this.applyBindings();
    const steps = physicsSteps(dt);
    const h = steps ? Math.min(dt, MAX_PHYSICS_TIME) / steps : 0;
    for (let i = 0; i < this.boneCount; i++) this.updateBone(i, steps, h);
    for (let i = 0; i < this.parts.length; i++) this.updatePart(i);
  }

  private resetProps(): void {
    const bp = this.boneProps;
    for (let i = 0; i < bp.length; i++) bp[i] = BONE_NEUTRAL[i % BONE_SLOTS];
    const pp = this.partProps;
    for (let i = 0; i < pp.length; i++) pp[i] = PART_NEUTRAL[i % PART_SLOTS];
  }

  private applyBindings(): void {
    for (let i = 0; i < this.bindingParam.length; i++) {
      const p = this.bindingParam[i];
      if (p < 0) continue;
      const v = curveAt(this.bindingCurve[i], this.paramValue[p]);
      const props = this.bindingOnPart[i] ? this.partProps : this.boneProps;
      const s = this.bindingSlot[i];
      props[s] = this.bindingMul[i] ? props[s] * v : props[s] + v;
    }
  }

  private updateBone(i: number, steps: number, h: number): void {
    const w = this.world;
    const parent = this.boneParent[i];
    const pb = parent * 6;
    const s = i * BONE_SLOTS;
    const lx = this.restX[i] + this.boneProps[s];
    const ly = this.restY[i] + this.boneProps[s + 1];
    const sx = this.boneProps[s + 3];
    const sy = this.boneProps[s + 4];
    const parentAngle = parent < 0 ? 0 : Math.atan2(w[pb + 1], w[pb]);
    let rot = this.boneProps[s + 2] * DEG;

    const chain = this.boneChain[i];
    if (chain >= 0 && this.chainWeight[chain] > 0) {
      const weight = this.chainWeight[chain];
      const role = this.boneRole[i];
      if (role === ROLE_UPPER) {
        const ox = parent < 0 ? lx : w[pb] * lx + w[pb + 2] * ly + w[pb + 4];
        const oy = parent < 0 ? ly : w[pb + 1] * lx + w[pb + 3] * ly + w[pb + 5];
        this.solveChain(chain, ox, oy);
        rot = lerpAngle(rot, wrapAngle(this.upperDir[chain] - this.restDir[i] - parentAngle), weight);
      } else if (role === ROLE_LOWER) {
        rot = lerpAngle(rot, wrapAngle(this.lowerDir[chain] - this.restDir[i] - parentAngle), weight);
      } else if (role === ROLE_HAND) {
        rot = lerpAngle(rot, wrapAngle(this.chainHandAngle[chain] - parentAngle), weight);
      }
    }
    this.compose(i, parent, lx, ly, rot, sx, sy);

    const ph = this.bonePhysics[i];
    if (ph < 0) return;
    const b = i * 6;
    const ox = w[b + 4];
    const oy = w[b + 5];
    const cx = w[b] * this.tipX[i] + w[b + 2] * this.tipY[i] + ox;
    const cy = w[b + 1] * this.tipX[i] + w[b + 3] * this.tipY[i] + oy;
    if (!this.physReady[ph]) {
      this.physPX[ph] = cx;
      this.physPY[ph] = cy;
      this.physVX[ph] = 0;
      this.physVY[ph] = 0;
      this.physReady[ph] = 1;
    }
    const k = this.physStiffness[ph];
    const damping = this.physDamping[ph];
    const gravity = this.physGravity[ph];
    let px = this.physPX[ph], py = this.physPY[ph], vx = this.physVX[ph], vy = this.physVY[ph];
    for (let n = 0; n < steps; n++) {
      const ax = k * (cx - px) - damping * vx;
      const ay = k * (cy - py) - damping * vy + gravity;
      vx += ax * h;
      vy += ay * h;
      px += vx * h;
      py += vy * h;
    }
    if (!Number.isFinite(px + py + vx + vy)) {
      // Heavy damping over long frames can make the explicit step diverge; start the spring afresh.
      px = cx;
      py = cy;
      vx = 0;
      vy = 0;
    }
    const u = Math.atan2(cy - oy, cx - ox);
    let d = wrapAngle(Math.atan2(py - oy, px - ox) - u);
    const maxAngle = this.physMaxAngle[ph];
    if (Math.abs(d) > maxAngle) {
      d = clamp(d, -maxAngle, maxAngle);
      const len = Math.hypot(cx - ox, cy - oy);
      px = ox + Math.cos(u + d) * len;
      py = oy + Math.sin(u + d) * len;
      vx *= 0.5;
      vy *= 0.5;
    }
    this.physPX[ph] = px;
    this.physPY[ph] = py;
    this.physVX[ph] = vx;
    this.physVY[ph] = vy;
    if (d !== 0) this.compose(i, parent, lx, ly, rot + d, sx, sy);
  }

  /** world[i] = parent world · (translate(x, y) · rotate(r) · scale(sx, sy)). */
  private compose(i: number, parent: number, x: number, y: number, r: number, sx: number, sy: number): void {
    const w = this.world;
    const o = i * 6;
    const cos = Math.cos(r), sin = Math.sin(r);
    const la = cos * sx, lb = sin * sx, lc = -sin * sy, ld = cos * sy;
    if (parent < 0) {
      w[o] = la; w[o + 1] = lb; w[o + 2] = lc; w[o + 3] = ld; w[o + 4] = x; w[o + 5] = y;
      return;
    }
    const p = parent * 6;
    const pa = w[p], pb = w[p + 1], pc = w[p + 2], pd = w[p + 3];
    w[o] = pa * la + pc * lb;
    w[o + 1] = pb * la + pd * lb;
    w[o + 2] = pa * lc + pc * ld;
    w[o + 3] = pb * lc + pd * ld;
    w[o + 4] = pa * x + pc * y + w[p + 4];
    w[o + 5] = pb * x + pd * y + w[p + 5];
  }

  private solveChain(c: number, ox: number, oy: number): void {
    const l1 = this.chainL1[c];
    const l2 = this.chainL2[c];
    const dx = this.chainTargetX[c] - ox;
    const dy = this.chainTargetY[c] - oy;
    const base = Math.atan2(dy, dx);
    const lo = Math.abs(l1 - l2) + 0.001;
    const hi = l1 + l2 - 0.001;
    if (!(hi > lo)) {
      // A zero-length (or nearly so) bone leaves no triangle to solve: point the arm straight at the target.
      this.upperDir[c] = base;
      this.lowerDir[c] = base;
      return;
    }
    const dist = clamp(Math.hypot(dx, dy), lo, hi);
    const cosA = clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1, 1);
    const upperDir = base + this.chainBend[c] * Math.acos(cosA);
    const ex = ox + Math.cos(upperDir) * l1;
    const ey = oy + Math.sin(upperDir) * l1;
    const rx = ox + Math.cos(base) * dist;
    const ry = oy + Math.sin(base) * dist;
    this.upperDir[c] = upperDir;
    this.lowerDir[c] = Math.atan2(ry - ey, rx - ex);
  }

  private updatePart(i: number): void {
    const part = this.parts[i];
    const s = i * PART_SLOTS;
    const pp = this.partProps;
    part.visible = part.slot === undefined || this.slotChoice.get(part.slot) === part.variant;
    part.opacity = clamp(part.baseOpacity * pp[s + 5], 0, 1);
    if (!part.visible || part.opacity <= 0) return;

    const w = this.world;
    const b = this.partBone[i] * 6;
    const r = pp[s + 2] * DEG;
    const cos = Math.cos(r), sin = Math.sin(r);
    const la = cos * pp[s + 3], lb = sin * pp[s + 3], lc = -sin * pp[s + 4], ld = cos * pp[s + 4];
    const lx = this.partPivotX[i] + pp[s], ly = this.partPivotY[i] + pp[s + 1];
    const m = this.m;
    m[0] = w[b] * la + w[b + 2] * lb;
    m[1] = w[b + 1] * la + w[b + 3] * lb;
    m[2] = w[b] * lc + w[b + 2] * ld;
    m[3] = w[b + 1] * lc + w[b + 3] * ld;
    m[4] = w[b] * lx + w[b + 2] * ly + w[b + 4];
    m[5] = w[b + 1] * lx + w[b + 3] * ly + w[b + 5];

    const bendX = pp[s + 6], bendY = pp[s + 7], skewX = pp[s + 8];
    const rest = part.rest, uvs = part.uvs, out = part.vertices;
    const bent = bendX !== 0 || bendY !== 0 || skewX !== 0;
    for (let k = 0; k < out.length; k += 2) {
      let x = rest[k], y = rest[k + 1];
      if (bent) {
        const su = 2 * uvs[k] - 1;
        const sv = 2 * uvs[k + 1] - 1;
        x += bendY * sv * sv + skewX * (1 - sv) * 0.5;
        y += bendX * su * su;
      }
      out[k] = m[0] * x + m[2] * y + m[4];
      out[k + 1] = m[1] * x + m[3] * y + m[5];
    }
  }
}
