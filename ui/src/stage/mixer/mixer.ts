// Layered parameter blending: each source writes its own layer, layers stack by priority,
// and every entry's weight fades toward its target with the layer's half-life.
import { damp } from "../../common/math";

export const LAYER_PRIORITIES = {
  idle: 0,
  input: 10,
  voice: 20,
  face: 30,
  expression: 40,
  motion: 50,
  manual: 60,
} as const;

/** The layers both avatars build, in this order; react sits just above input and adds. */
export const AVATAR_LAYERS = [
  { name: "idle", priority: LAYER_PRIORITIES.idle, fade: 0.08, additive: false },
  { name: "input", priority: LAYER_PRIORITIES.input, fade: 0.12, additive: false },
  { name: "react", priority: LAYER_PRIORITIES.input + 1, fade: 0, additive: true },
  { name: "voice", priority: LAYER_PRIORITIES.voice, fade: 0.04, additive: false },
  { name: "face", priority: LAYER_PRIORITIES.face, fade: 0.1, additive: false },
  { name: "expression", priority: LAYER_PRIORITIES.expression, fade: 0.09, additive: false },
  { name: "motion", priority: LAYER_PRIORITIES.motion, fade: 0.05, additive: false },
  { name: "manual", priority: LAYER_PRIORITIES.manual, fade: 0.08, additive: false },
] as const;

export type AvatarLayerName = (typeof AVATAR_LAYERS)[number]["name"];

export interface LayerEntry {
  value: number;
  target: number;
  weight: number;
}

export interface LayerOptions {
  fade?: number;
  additive?: boolean;
}

const DEFAULT_FADE = 0.06;
const REMOVE_BELOW = 0.002;

export class ParamLayer {
  readonly fade: number;
  readonly additive: boolean;
  readonly entries = new Map<string, LayerEntry>();

  constructor(
    readonly name: string,
    readonly priority: number,
    options: LayerOptions = {},
  ) {
    this.fade = options.fade ?? DEFAULT_FADE;
    this.additive = options.additive ?? false;
  }

  set(id: string, value: number, target = 1): void {
    if (!Number.isFinite(value)) return;
    const e = this.entries.get(id);
    if (e) {
      e.value = value;
      e.target = target;
    } else {
      this.entries.set(id, { value, target, weight: 0 });
    }
  }

  release(id: string): void {
    const e = this.entries.get(id);
    if (e) e.target = 0;
  }

  releaseAll(): void {
    for (const e of this.entries.values()) e.target = 0;
  }
}

/** What the mixer writes into: the 2D rig or the 3D avatar's parameter store. */
export interface MixTarget {
  readonly paramDefs: ReadonlyArray<{ readonly id: string; readonly default: number }>;
  setParam(id: string, value: number): void;
}

interface TargetCache {
  index: Map<string, number>;
  working: Float64Array;
}

export class ParamMixer {
  private readonly list: ParamLayer[] = [];
  private readonly caches = new WeakMap<MixTarget, TargetCache>();

  get layers(): readonly ParamLayer[] {
    return this.list;
  }

  layer(name: string, priority: number, options: LayerOptions = {}): ParamLayer {
    const existing = this.list.find((l) => l.name === name);
    if (existing) return existing;
    const created = new ParamLayer(name, priority, options);
    this.list.push(created);
    // Array sort is stable, so equal priorities keep creation order.
    this.list.sort((a, b) => a.priority - b.priority);
    return created;
  }

  apply(target: MixTarget, dt: number): void {
    const { index, working } = this.cache(target);
    const defs = target.paramDefs;
    for (let i = 0; i < defs.length; i++) working[i] = defs[i].default;
    for (const layer of this.list) {
      for (const [id, e] of layer.entries) {
        e.weight = damp(e.weight, e.target, layer.fade, dt);
        if (e.target === 0 && e.weight < REMOVE_BELOW) {
          layer.entries.delete(id);
          continue;
        }
        const i = index.get(id);
        if (i === undefined) continue;
        working[i] = layer.additive ? working[i] + e.value * e.weight : working[i] + (e.value - working[i]) * e.weight;
      }
    }
    for (let i = 0; i < defs.length; i++) target.setParam(defs[i].id, working[i]);
  }

  private cache(target: MixTarget): TargetCache {
    let c = this.caches.get(target);
    if (!c || c.working.length !== target.paramDefs.length) {
      c = {
        index: new Map(target.paramDefs.map((d, i) => [d.id, i])),
        working: new Float64Array(target.paramDefs.length),
      };
      this.caches.set(target, c);
    }
    return c;
  }
}

/** Creates the avatar layers on a mixer and returns them by name. */
export function createAvatarLayers(mixer: ParamMixer): Record<AvatarLayerName, ParamLayer> {
  const out = {} as Record<AvatarLayerName, ParamLayer>;
  for (const l of AVATAR_LAYERS) out[l.name] = mixer.layer(l.name, l.priority, { fade: l.fade, additive: l.additive });
  return out;
}
