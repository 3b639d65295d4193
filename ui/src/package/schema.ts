// Validators of manifest.json and rig.json. Messages use zod's English wording plus a few own texts.
import { CHARACTER_ID } from "../common/character-id";
import { z } from "./zod";
import { INPUT_BOUNDS, LIMITS, RIG_MAXIMA } from "./limits";
import { crossCheckRig } from "./rig-crosscheck";

const ID_PATTERN = /^[a-zA-Z_][\w.-]{0,63}$/;
const PATH_PATTERN = /^[\w][\w./-]*$/;

const codePoints = (s: string): number => {
  let n = 0;
  for (const _ of s) n++;
  return n;
};

/** A string whose length limits count Unicode code points, reported in zod's own wording. */
const text = (min: number, max: number) =>
  z.string().check((ctx) => {
    const n = codePoints(ctx.value);
    if (n > max)
      ctx.issues.push({ code: "too_big", origin: "string", maximum: max, inclusive: true, input: ctx.value, continue: true });
    if (n < min)
      ctx.issues.push({ code: "too_small", origin: "string", minimum: min, inclusive: true, input: ctx.value, continue: true });
  });

const num = () => z.number();
const Id = z.string().regex(ID_PATTERN, "invalid id");
const Point = z.tuple([num(), num()]);
const Colour = z.string().regex(/^#[0-9a-fA-F]{6}$/, "expected #rrggbb");
const Path = text(0, 200)
  .regex(PATH_PATTERN, "invalid path")
  .refine((p) => !p.includes("..") && !p.startsWith("/"), "path escapes package");
const Curve = z
  .array(Point)
  .min(1)
  .max(LIMITS.curvePoints)
  .refine((c) => c.every((p, i) => i === 0 || p[0] >= c[i - 1][0]), "curve inputs must be sorted");
const Quad = z.tuple([Point, Point, Point, Point]);

const entryCount = (v: unknown) => (typeof v === "object" && v !== null && !Array.isArray(v) ? Object.keys(v).length : 0);

/** A map from id to `value`. An oversized map fails before any of its entries is read. */
const idMap = <T extends z.ZodType>(value: T) =>
  z
    .unknown()
    .check((ctx) => {
      const max = INPUT_BOUNDS.mapEntries;
      if (entryCount(ctx.value) > max)
        ctx.issues.push({
          code: "too_big",
          origin: "record",
          maximum: max,
          inclusive: true,
          input: ctx.value,
          message: `Too big: expected record to have <=${max} entries`,
        });
    })
    .pipe(z.record(Id, value));
const GridSize = z.int().min(1).max(LIMITS.meshCells);

export const ManifestZod = z.object({
  formatVersion: z.literal(1),
  id: z.string().regex(CHARACTER_ID, "invalid package id"),
  name: text(1, 60),
  author: text(1, 60),
  version: z.string().regex(/^\d+\.\d+\.\d+$/, "expected semver x.y.z"),
  description: text(0, 500).default(""),
  license: text(0, 80).default("All rights reserved"),
  tags: z.array(text(0, 24)).max(12).default([]),
  preview: Path.optional(),
});

const Param = z.object({
  id: Id,
  label: text(0, 80).optional(),
  group: text(0, 40).optional(),
  min: num(),
  max: num(),
  default: num(),
});

const Bone = z.object({ id: Id, parent: Id.optional(), pivot: Point, tip: Point.optional() });

const Part = z.object({
  id: Id,
  bone: Id,
  image: Path,
  rect: z.tuple([num(), num(), num().gt(0), num().gt(0)]),
  z: num(),
  mesh: z.tuple([GridSize, GridSize]).default([1, 1]),
  pivot: Point.optional(),
  opacity: num().min(0).max(1).default(1),
  slot: Id.optional(),
  variant: Id.optional(),
  mask: Id.optional(),
});

export const BONE_PROPS = ["x", "y", "rotation", "scaleX", "scaleY"] as const;
export const PART_PROPS = ["x", "y", "rotation", "scaleX", "scaleY", "opacity", "bendX", "bendY", "skewX"] as const;

const Binding = z.object({
  param: Id,
  target: z.union([
    z.object({ bone: Id, prop: z.enum(BONE_PROPS) }),
    z.object({ part: Id, prop: z.enum(PART_PROPS) }),
  ]),
  curve: Curve,
  mode: z.enum(["add", "mul"]).optional(),
});

const IkChain = z.object({
  id: Id,
  upper: Id,
  lower: Id,
  bend: z.union([z.literal(1), z.literal(-1)]),
  hand: z.object({ bone: Id, angle: num() }).optional(),
});

const Physics = z.object({
  bone: Id,
  stiffness: num().min(1).max(2000),
  damping: num().min(0).max(200),
  maxAngle: num().min(0).max(180),
  gravity: num().min(-5000).max(5000).default(0),
});

const Slot = z.object({
  id: Id,
  label: text(0, 80),
  variants: z.array(z.object({ id: Id, label: text(0, 80) })).min(1).max(RIG_MAXIMA.variants),
  default: Id,
});

const Expression = z.object({ id: Id, label: text(0, 80), values: idMap(num()) });

const Motion = z.object({
  id: Id,
  label: text(0, 80),
  duration: num().gt(0).max(60),
  loop: z.boolean().optional(),
  tracks: idMap(Curve),
  ik: idMap(Curve).optional(),
});

const DeskArea = z.object({ quad: Quad, z: num() });
const SceneHand = z.object({ ik: Id, rest: Point });
const Scene = z.object({
  keyboard: DeskArea.optional(),
  mouse: DeskArea.optional(),
  gamepad: z.object({ center: Point, width: num().gt(0), z: num() }).optional(),
  hands: z.object({
    left: SceneHand,
    right: SceneHand,
    keyOffset: Point.optional(),
    mouseOffset: Point.optional(),
  }),
});

const CanvasSide = num().gt(0).max(LIMITS.canvas);

export const RigZod = z.object({
  formatVersion: z.literal(1),
  canvas: z.object({ width: CanvasSide, height: CanvasSide }),
  palette: idMap(z.object({ label: text(0, 80), default: Colour })).default({}),
  params: z.array(Param).max(LIMITS.params),
  bones: z.array(Bone).min(1).max(LIMITS.bones),
  parts: z.array(Part).min(1).max(LIMITS.parts),
  bindings: z.array(Binding).max(LIMITS.bindings).default([]),
  ik: z.array(IkChain).max(RIG_MAXIMA.ik).default([]),
  physics: z.array(Physics).max(RIG_MAXIMA.physics).default([]),
  slots: z.array(Slot).max(RIG_MAXIMA.slots).default([]),
  expressions: z.array(Expression).max(RIG_MAXIMA.expressions).default([]),
  motions: z.array(Motion).max(RIG_MAXIMA.motions).default([]),
  scene: Scene,
});

export type Manifest = z.output<typeof ManifestZod>;
export type RigDocument = z.output<typeof RigZod>;
export type PartRecord = RigDocument["parts"][number];
export type BindingRecord = RigDocument["bindings"][number];
export type ExpressionRecord = RigDocument["expressions"][number];
export type MotionRecord = RigDocument["motions"][number];

export type DocumentResult<T> = { ok: true; value: T } | { ok: false; messages: string[] };

/** Issue codes that mean the document's shape is wrong, so cross-checks would read garbage. */
const STRUCTURAL = new Set(["invalid_type", "invalid_value", "invalid_union", "invalid_key"]);

function issueMessages(issues: readonly z.core.$ZodIssue[]): string[] {
  return issues.map((i) => (i.path.length ? `${i.path.map(String).join(".")}: ${i.message}` : i.message));
}

const cap = (messages: string[]) => messages.slice(0, RIG_MAXIMA.messagesPerDocument);

export const ManifestSchema = {
  validate(value: unknown): DocumentResult<Manifest> {
    const r = ManifestZod.safeParse(value);
    return r.success ? { ok: true, value: r.data } : { ok: false, messages: cap(issueMessages(r.error.issues)) };
  },
};

/**
 * The record lists of rig.json, validated record by record: a hostile document can hold millions of
 * faults, and only the first few are ever shown, so validation stops once enough are found.
 */
const RECORD_LISTS: Partial<Record<string, { element: z.ZodType; min: number; max: number }>> = {
  params: { element: Param, min: 0, max: LIMITS.params },
  bones: { element: Bone, min: 1, max: LIMITS.bones },
  parts: { element: Part, min: 1, max: LIMITS.parts },
  bindings: { element: Binding, min: 0, max: LIMITS.bindings },
  ik: { element: IkChain, min: 0, max: RIG_MAXIMA.ik },
  physics: { element: Physics, min: 0, max: RIG_MAXIMA.physics },
  slots: { element: Slot, min: 0, max: RIG_MAXIMA.slots },
  expressions: { element: Expression, min: 0, max: RIG_MAXIMA.expressions },
  motions: { element: Motion, min: 0, max: RIG_MAXIMA.motions },
};

type Issue = z.core.$ZodIssue;

function addIssues(to: Issue[], from: readonly Issue[], prefix: PropertyKey[]): void {
  for (const issue of from) to.push({ ...issue, path: [...prefix, ...issue.path] });
}

/**
 * The same issues, in the same order, as RigZod.safeParse up to the first `enough` of them, and the
 * parsed document when there are none.
 */
function parseRig(value: unknown, enough: number): { issues: Issue[]; data?: RigDocument } {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    const r = RigZod.safeParse(value);
    return r.success ? { issues: [], data: r.data } : { issues: r.error.issues };
  }
  const input = value as Record<string, unknown>;
  const issues: Issue[] = [];
  const data: Record<string, unknown> = {};
  for (const [field, schema] of Object.entries(RigZod.shape)) {
    if (issues.length >= enough) break;
    const v = Object.hasOwn(input, field) ? input[field] : undefined;
    const list = RECORD_LISTS[field];
    if (list && Array.isArray(v) && v.length >= list.min && v.length <= list.max) {
      const out: unknown[] = [];
      for (let i = 0; i < v.length && issues.length < enough; i++) {
        const r = list.element.safeParse(v[i]);
        if (r.success) out.push(r.data);
        else addIssues(issues, r.error.issues, [field, i]);
      }
      data[field] = out;
    } else {
      const r = (schema as z.ZodType).safeParse(v);
      if (r.success) data[field] = r.data;
      else addIssues(issues, r.error.issues, [field]);
    }
  }
  return issues.length ? { issues } : { issues, data: data as RigDocument };
}

export const RigSchema = {
  validate(value: unknown): DocumentResult<RigDocument> {
    const r = parseRig(value, RIG_MAXIMA.messagesPerDocument);
    const messages = issueMessages(r.issues);
    const structural = r.issues.some((i) => STRUCTURAL.has(i.code));
    // Limit, length, pattern and sorting failures leave the shape intact, so the raw value can be
    // cross-checked; only the messages that can still be shown are gathered.
    if (!structural && messages.length < RIG_MAXIMA.messagesPerDocument)
      messages.push(...crossCheckRig(r.data ?? value, RIG_MAXIMA.messagesPerDocument - messages.length));
    return messages.length === 0 && r.data ? { ok: true, value: r.data } : { ok: false, messages: cap(messages) };
  },
};
