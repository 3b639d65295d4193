// The built-in 2D characters as shipped in public/characters: they load, hold the fixed rig data,
// draw only with palette colours, switch outfits cleanly, play every expression and motion on the
// canvas, reach the desk with both hands, and the generator rebuilds them byte for byte.
import { describe, expect, test } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { loadPackage, type CharacterPackage } from "./stage";
import { KEY_CODES, LEFT_KEYS, Puppet, keyPoint, mousePoint } from "../browser/pages/character-puppet";
import { BUILTINS, COMMON_PARTS, EXPRESSIONS, IK_CHAINS, INDEX, MOTIONS, SCENE, expectedParams, type BuiltinFacts } from "./__fixtures__/builtin-characters";

const PUBLIC = resolve(__dirname, "../public/characters");
const GENERATOR = resolve(__dirname, "../../tools/characters/build.mjs");
const readPublic = (name: string) => new Uint8Array(readFileSync(join(PUBLIC, name)));
const text = (b: Uint8Array) => new TextDecoder().decode(b);

/** Entry names, compression methods and DOS times from the central directory, and the archive comment length. */
function zipDirectory(zip: Uint8Array) {
  const v = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const eocd = zip.length - 22;
  expect(v.getUint32(eocd, true)).toBe(0x06054b50);
  const count = v.getUint16(eocd + 10, true);
  let at = v.getUint32(eocd + 16, true);
  const entries: { name: string; method: number; time: number }[] = [];
  for (let i = 0; i < count; i++) {
    expect(v.getUint32(at, true)).toBe(0x02014b50);
    const nameLength = v.getUint16(at + 28, true);
    entries.push({
      name: text(zip.subarray(at + 46, at + 46 + nameLength)),
      method: v.getUint16(at + 10, true),
      time: v.getUint32(at + 12, true),
    });
    at += 46 + nameLength + v.getUint16(at + 30, true) + v.getUint16(at + 32, true);
  }
  return { entries, comment: v.getUint16(eocd + 20, true) };
}

/** Every shown part's vertices are finite and inside the 800 × 800 canvas. */
function expectOnCanvas(p: Puppet, what: string) {
  const bad: string[] = [];
  for (const part of p.rig.parts) {
    if (!part.visible || part.opacity <= 0.003) continue;
    for (const v of part.vertices) {
      if (!Number.isFinite(v) || v < -0.5 || v > 800.5) {
        bad.push(`${part.id}: ${v}`);
        break;
      }
    }
  }
  expect(bad, what).toEqual([]);
}

/** Vertices and opacity of the shown parts, for comparing two poses. */
const snapshot = (p: Puppet) => new Map(p.rig.parts.map((part) => [part.id, { v: Float32Array.from(part.vertices), o: part.visible ? part.opacity : 0 }]));

describe.each(BUILTINS)("$id", (facts: BuiltinFacts) => {
  const bytes = readPublic(`${facts.id}.vask`);
  const pkg: CharacterPackage = loadPackage(bytes);
  const rig = pkg.rig;
  const puppet = () => new Puppet(rig);

  test("manifest, counts and the fixed rig data", () => {
    expect(pkg.manifest).toMatchObject({ formatVersion: 1, id: facts.id, name: facts.name, author: "Vellora", version: "2.0.0", description: facts.description, tags: facts.tags });
    expect(pkg.manifest.license.length).toBeGreaterThan(0);
    expect(rig.canvas).toEqual({ width: 800, height: 800 });
    expect({
      parts: rig.parts.length, bones: rig.bones.length, params: rig.params.length, bindings: rig.bindings.length, ik: rig.ik.length,
      physics: rig.physics.length, palette: Object.keys(rig.palette).length, slots: rig.slots.length, expressions: rig.expressions.length, motions: rig.motions.length,
    }).toEqual(facts.counts);
    expect(rig.params.map((p) => [p.id, p.group, p.min, p.max, p.default])).toEqual(expectedParams(facts.extras));
    expect(rig.bones.map((b) => [b.id, b.parent ?? null, b.pivot, b.tip ?? null])).toEqual(facts.bones);
    expect(rig.ik).toEqual(IK_CHAINS);
    expect(rig.physics).toEqual(facts.physics.map((p) => ({ ...p, gravity: p.gravity ?? 0 })));
    expect(Object.entries(rig.palette).map(([k, e]) => [k, e.label, e.default])).toEqual(facts.palette);
    expect(rig.slots.map((s) => ({ id: s.id, label: s.label, variants: s.variants.map((v) => [v.id, v.label]), default: s.default }))).toEqual(facts.slots);
    expect(rig.expressions.map((e) => [e.id, e.label, e.values])).toEqual(EXPRESSIONS);
    expect(rig.motions.map((m) => m.id)).toEqual(facts.motions);
    for (const m of rig.motions) {
      const [label, duration, tracks, chains] = MOTIONS[m.id];
      expect([m.id, m.label, m.duration, Object.keys(m.tracks).sort(), Object.keys(m.ik ?? {}).sort()]).toEqual([m.id, label, duration, [...tracks].sort(), [...chains].sort()]);
    }
    expect(rig.scene).toEqual(SCENE);
  });

  test("archive: manifest, rig, then one deflated SVG per part in rig order, one fixed time, no comment", () => {
    const { entries, comment } = zipDirectory(bytes);
    expect(entries.map((e) => e.name)).toEqual(["manifest.json", "rig.json", ...rig.parts.map((p) => `parts/${p.id}.svg`)]);
    expect(rig.parts.every((p) => p.image === `parts/${p.id}.svg`)).toBe(true);
    expect(new Set(entries.map((e) => e.method))).toEqual(new Set([8]));
    expect(new Set(entries.map((e) => e.time)).size).toBe(1);
    expect(comment).toBe(0);
  });

  test("parts: the listed ids, their slot variants and the drawing order", () => {
    const ids = rig.parts.map((p) => p.id);
    expect([...ids].sort()).toEqual([...COMMON_PARTS, ...facts.ownParts, ...Object.keys(facts.bound)].sort());
    for (const p of rig.parts) {
      expect([p.id, p.slot ?? null, p.variant ?? null]).toEqual([p.id, ...(facts.bound[p.id] ?? [null, null])]);
      if (p.id in facts.z) expect([p.id, p.z]).toEqual([p.id, facts.z[p.id]]);
    }
    const z = Object.fromEntries(rig.parts.map((p) => [p.id, p.z]));
    for (const s of ["L", "R"]) {
      const pieces = ["arm", "fore", "hand"];
      const line = pieces.map((k) => z[`${k}${s}_line`]);
      const fill = pieces.map((k) => z[`${k}${s}_fill`]);
      const sleeves = ["arm", "fore"].map((k) => z[`sleeve_${k}${s}`]).filter((v) => v !== undefined);
      expect(Math.min(...line)).toBeGreaterThanOrEqual(60);
      expect(line).toEqual([...line].sort((a, b) => a - b));
      expect(fill).toEqual([...fill].sort((a, b) => a - b));
      expect(Math.max(...line)).toBeLessThan(Math.min(...fill));
      for (const v of sleeves) expect(v).toBeGreaterThan(Math.max(...fill));
    }
  });

  test("pictures take every colour from the palette; the desk-prop keys stay for the stage", () => {
    const keys = new Set(Object.keys(rig.palette));
    const used = new Set<string>();
    for (const p of rig.parts) {
      const svg = text(pkg.files.get(p.image)!);
      for (const m of svg.matchAll(/\{\{\s*([\w.-]+)\s*(?:\|\s*(darken|lighten)\s*:\s*([\d.]+)\s*)?\}\}/g)) used.add(m[1]);
      const leftovers = svg.replace(/\{\{[^}]*\}\}/g, "");
      expect(leftovers.match(/\{\{|\}\}/), `${p.id}: malformed template`).toBeNull();
      expect(leftovers.match(/(?:fill|stroke|stop-color|color)="(?!none"|")[^"]*"|#[0-9a-f]{3,6}\b|rgb\(/i), `${p.id}: literal colour`).toBeNull();
    }
    expect([...used].filter((k) => !keys.has(k))).toEqual([]);
    expect(used.has("propKey") || used.has("propAccent")).toBe(false);
  });

  test("each slot variant shows exactly its bound parts", () => {
    const p = puppet();
    for (const slot of rig.slots) {
      for (const variant of slot.variants) {
        expect(p.rig.setSlot(slot.id, variant.id)).toBe(true);
        p.step(1 / 60);
        const shown = p.rig.parts.filter((part) => part.slot === slot.id && part.visible).map((part) => part.id).sort();
        const bound = Object.entries(facts.bound).filter(([, [s, v]]) => s === slot.id && v === variant.id).map(([id]) => id).sort();
        expect([slot.id, variant.id, shown]).toEqual([slot.id, variant.id, bound]);
      }
    }
  });

  test("idle life: the head rises and falls with each breath and both eyes blink shut", () => {
    const p = puppet();
    const part = (id: string) => p.rig.parts.find((q) => q.id === id)!;
    const height = (id: string) => {
      const v = part(id).vertices;
      let lo = Infinity, hi = -Infinity;
      for (let i = 1; i < v.length; i += 2) [lo, hi] = [Math.min(lo, v[i]), Math.max(hi, v[i])];
      return { top: lo, size: hi - lo };
    };
    const open = { L: height("eyeL").size, R: height("eyeR").size };
    let headLow = -Infinity, headHigh = Infinity, shutL = Infinity, shutR = Infinity;
    for (let i = 0; i < 4 * 60; i++) {
      p.step(1 / 60);
      const top = height("head").top;
      [headLow, headHigh] = [Math.max(headLow, top), Math.min(headHigh, top)];
      shutL = Math.min(shutL, height("eyeL").size / open.L);
      shutR = Math.min(shutR, height("eyeR").size / open.R);
    }
    expect(headLow - headHigh).toBeGreaterThan(5);
    expect(Math.max(shutL, shutR)).toBeLessThan(0.15);
  });

  test("every expression visibly changes the face and keeps it on the canvas", () => {
    const neutral = puppet();
    neutral.run(1.2);
    const before = snapshot(neutral);
    for (const [id] of EXPRESSIONS) {
      const p = puppet();
      p.run(0.6);
      expect(p.expressions.set(id)).toBe(true);
      p.run(0.6);
      expectOnCanvas(p, id);
      const after = snapshot(p);
      let moved = 0;
      for (const [partId, a] of after) {
        const b = before.get(partId)!;
        for (let i = 0; i < a.v.length; i++) moved = Math.max(moved, Math.abs(a.v[i] - b.v[i]));
        moved = Math.max(moved, Math.abs(a.o - b.o) * 20);
      }
      expect([id, moved > 6]).toEqual([id, true]);
    }
  });

  test.each(facts.motions)("motion %s plays to its end on the canvas and lets the hands go back", (id) => {
    const p = puppet();
    p.run(0.3);
    expect(p.motions.play(id)).toBe(true);
    const frames = Math.ceil(rig.motions.find((m) => m.id === id)!.duration * 60) + 2;
    for (let i = 0; i < frames; i++) {
      p.step(1 / 60);
      if (i % 3 === 0) expectOnCanvas(p, `${id} frame ${i}`);
    }
    expect(p.motions.active).toBeNull();
    p.run(0.5);
    expectOnCanvas(p, `${id} after`);
  });

  test("the hands reach every key of their side and the whole mouse pad", () => {
    const handBone = { L: rig.bones.findIndex((b) => b.id === "handL"), R: rig.bones.findIndex((b) => b.id === "handR") };
    const targets: ["L" | "R", [number, number], string][] = [
      ...KEY_CODES.map((code): ["L" | "R", [number, number], string] => [LEFT_KEYS.has(code) ? "L" : "R", keyPoint(rig.scene, code, true), code]),
      ...[[0, 0], [1, 0], [0, 1], [1, 1]].map(([u, v]): ["L" | "R", [number, number], string] => ["R", mousePoint(rig.scene, u, v), `mouse ${u},${v}`]),
    ];
    for (const [side, target, what] of targets) {
      const p = puppet();
      p.hands = side === "L" ? { L: target, R: mousePoint(rig.scene) } : { L: keyPoint(rig.scene, "KeyD", false), R: target };
      p.run(0.2);
      const w = p.rig.boneWorld(handBone[side]);
      expect([what, Math.hypot(w[4] - target[0], w[5] - target[1]) < 1]).toEqual([what, true]);
      expectOnCanvas(p, what);
    }
  });
});

test("a motion of one character is refused by the others", () => {
  const rigs = Object.fromEntries(BUILTINS.map((f) => [f.id, loadPackage(readPublic(`${f.id}.vask`)).rig]));
  expect(new Puppet(rigs["vask.bolt"]).motions.play("wag")).toBe(false);
  expect(new Puppet(rigs["vask.kuro"]).motions.play("wag")).toBe(false);
  expect(new Puppet(rigs["vask.miso"]).motions.play("beep")).toBe(false);
  expect(new Puppet(rigs["vask.kuro"]).motions.play("beep")).toBe(false);
});

test("the character index lists the six built-ins in order, two-space indented, without a final line break", () => {
  const raw = text(readPublic("index.json"));
  expect(JSON.parse(raw)).toEqual(INDEX);
  expect(raw).toBe(JSON.stringify(INDEX, null, 2));
  expect(raw.length).toBe(603);
});

test("the generator rebuilds the shipped files byte for byte", { timeout: 60_000 }, () => {
  const runs = [0, 1].map(() => {
    const out = mkdtempSync(join(tmpdir(), "vellora-characters-"));
    execFileSync(process.execPath, [GENERATOR, "--out", out], { stdio: "pipe", env: { ...process.env, TZ: "Pacific/Kiritimati" } });
    return join(out, "characters");
  });
  const names = readdirSync(runs[0]).sort();
  expect(names).toEqual(["index.json", ...INDEX.slice(0, 3).map((e) => e.file)].sort());
  for (const name of names) {
    const a = readFileSync(join(runs[0], name));
    expect(readFileSync(join(runs[1], name)).equals(a), name).toBe(true);
    expect(readFileSync(join(PUBLIC, name)).equals(a), `${name} in public/characters is stale`).toBe(true);
  }
});
