// What drawing an SVG part picture costs, worked out from its text before it is decoded: the
// elements it expands to with every reference followed through nesting (<use> clones, patterns,
// markers at every vertex, filters, masks, clip paths, embedded SVG pictures) and the pixels of the
// raster pictures embedded in it. A picture whose references nest ten deep, ten per level, is 873
// bytes of text and ten billion elements to a renderer.
import { sniffPictureSize } from "./picture-size";
import { scanSvg, TooManyElements, vertices, type SvgReference, type SvgTree } from "./svg-scan";

export interface SvgCost {
  /** Elements drawn, references followed. */
  readonly elements: number;
  /** Pixels of the embedded raster pictures, each decoded once. */
  readonly pixels: number;
}

export interface SvgLimits {
  readonly elements: number;
  /** Pixels of one embedded picture. */
  readonly picturePixels: number;
}

export type SvgMeasure = { ok: true; cost: SvgCost } | { ok: false; reason: string };

/** SVG pictures embedded in an embedded SVG picture, and so on, at most this deep. */
const MAX_EMBEDDING = 3;
/** References followed per element allowed, on average, before a picture counts as too complex. */
const STEPS_PER_ELEMENT = 16;

class Refused extends Error {}

/**
 * What any reference needs in the text: an address attribute, a url() (also written with a CSS
 * escape or an XML character reference) or an embedded picture.
 */
const MAY_REFER = /href|src|url\(|data:|\\|&#/i;
/** Start tags, counted the simple way: a "<" inside a comment or CDATA counts too, which only overcounts. */
const START_TAG = /<[A-Za-z_:]/g;

/** A data: address's bytes and type, or undefined when a decoder could not read it either. */
function dataAddress(address: string): { type: string; bytes: Uint8Array } | undefined {
  const comma = address.indexOf(",");
  if (comma < 0) return undefined;
  const header = address.slice(5, comma).toLowerCase().replace(/\s/g, "");
  let body: string;
  try {
    body = decodeURIComponent(address.slice(comma + 1));
  } catch {
    body = address.slice(comma + 1);
  }
  const type = header.split(";")[0];
  if (!header.split(";").includes("base64")) return { type, bytes: new TextEncoder().encode(body) };
  try {
    return { type, bytes: Uint8Array.from(atob(body.replace(/[\s]/g, "")), (c) => c.charCodeAt(0)) };
  } catch {
    return undefined;
  }
}

class Measurer {
  private pixels = 0;
  private readonly embedded = new Map<string, number>();

  constructor(
    private readonly limits: SvgLimits,
    private readonly depth: number,
  ) {}

  measure(text: string): SvgCost {
    // Most pictures make no reference at all: each start tag is then one element drawn.
    if (!MAY_REFER.test(text)) {
      const elements = text.match(START_TAG)?.length ?? 0;
      if (elements > this.limits.elements) throw new Refused(this.tooMany());
      return { elements, pixels: 0 };
    }
    let tree: SvgTree;
    try {
      tree = scanSvg(text, this.limits.elements);
    } catch (e) {
      if (e instanceof TooManyElements) throw new Refused(this.tooMany());
      throw e;
    }
    return { elements: this.expand(tree), pixels: this.pixels };
  }

  private tooMany(): string {
    return `expands to more than ${this.limits.elements} elements`;
  }

  /** Elements an embedded picture adds where it is drawn; its raster pixels are counted once. */
  private picture(address: string): number {
    const known = this.embedded.get(address);
    if (known !== undefined) return known;
    const data = dataAddress(address);
    let elements = 0;
    if (!data) {
      // Nothing a decoder can read: it draws nothing.
    } else if (data.type === "image/svg+xml") {
      if (this.depth >= MAX_EMBEDDING) throw new Refused("embeds pictures too deep");
      const inner = new Measurer(this.limits, this.depth + 1).measure(new TextDecoder("utf-8").decode(data.bytes));
      elements = inner.elements;
      this.pixels += inner.pixels;
    } else {
      // Raster decoders go by the content, whatever the type says.
      const size = sniffPictureSize(data.bytes);
      if (!size) throw new Refused("embeds a picture of unknown size");
      if (size.width * size.height > this.limits.picturePixels) throw new Refused(`embeds a picture larger than ${this.limits.picturePixels} pixels`);
      this.pixels += size.width * size.height;
    }
    this.embedded.set(address, elements);
    return elements;
  }

  /**
   * Elements drawn from the document element down, each reference followed where it is made.
   * A reference back to an element being drawn is a cycle the renderer breaks: it adds nothing.
   * Elements whose count does not depend on what is being drawn around them are counted once.
   * Edges are walked where they are listed, never copied out per element: a reference may reach
   * every templated id and a sheet's references reach from every element, so copies would cost
   * their product before the step bound is ever reached.
   */
  private expand({ elements, sheet }: SvgTree): number {
    const n = elements.length;
    const byId = new Map<string, number>();
    const templated: number[] = []; // ids a colour template could spell: "#rrggbb" after templating
    elements.forEach((e, i) => {
      if (e.id === null) return;
      if (!byId.has(e.id)) byId.set(e.id, i);
      if (/^[0-9a-f]{6}$/i.test(e.id) || e.id.includes("{{")) templated.push(i);
    });
    // Edges of each element: its children, then its references, then the sheet's; a node past the
    // last element stands for the document, whose children are the top elements.
    const root = n;
    const children: number[][] = Array.from({ length: n + 1 }, () => []);
    elements.forEach((e, i) => children[e.parent < 0 ? root : e.parent].push(i));
    const targets = (ref: SvgReference): readonly number[] => {
      if (ref.kind === "template") return templated;
      if (ref.kind === "picture") return [];
      const exact = byId.get(ref.target!);
      if (exact !== undefined) return [exact];
      let decoded: string | undefined;
      try {
        decoded = decodeURIComponent(ref.target!);
      } catch {
        decoded = undefined;
      }
      const found = decoded === undefined ? undefined : byId.get(decoded);
      return found === undefined ? [] : [found];
    };
    /** References that reach somewhere: each gives at least one edge, so walking them is paid for in steps. */
    type Reach = readonly [targets: readonly number[], marker: boolean];
    const reaching = (refs: readonly SvgReference[]): Reach[] =>
      refs.flatMap((ref) => {
        const found = targets(ref);
        return found.length ? [[found, ref.marker] as const] : [];
      });
    const sheetReach = reaching(sheet);
    // A sheet's picture may be drawn by any element, as its other references may.
    const sheetPictures = sheet.filter((ref) => ref.kind === "picture");
    const markers = new Float64Array(n).fill(-1);
    const timesAt = (i: number, marker: boolean) => (!marker ? 1 : markers[i] >= 0 ? markers[i] : (markers[i] = vertices(elements[i])));
    const extra = new Float64Array(n + 1);
    const ownReach: (Reach[] | undefined)[] = new Array(n + 1);
    const reachOf = (i: number): Reach[] => (ownReach[i] ??= firstVisit(i));
    const firstVisit = (i: number): Reach[] => {
      if (i === root) return [];
      const e = elements[i];
      for (const ref of e.references) if (ref.kind === "picture") extra[i] += timesAt(i, ref.marker) * this.picture(ref.target!);
      for (const ref of sheetPictures) extra[i] += timesAt(i, ref.marker) * this.picture(ref.target!);
      return reaching(e.references);
    };

    const limit = this.limits.elements;
    let steps = 0;
    const maxSteps = STEPS_PER_ELEMENT * limit;
    const memo = new Float64Array(n + 1).fill(-1);
    const pathIndex = new Int32Array(n + 1).fill(-1);
    interface Frame {
      node: number;
      /** Where the walk of the node's edges is: 0 children, 1 its references, 2 the sheet's. */
      list: 0 | 1 | 2;
      reach: number;
      next: number;
      total: number;
      /** The highest place on the path that a reference from below went back to. */
      backTo: number;
      /** How many times the parent frame draws this one. */
      times: number;
    }
    // The edge `advance` found: where it leads and how many times.
    let target = 0;
    let times = 0;
    const advance = (frame: Frame): boolean => {
      if (frame.list === 0) {
        const list = children[frame.node];
        if (frame.next < list.length) {
          target = list[frame.next++];
          times = 1;
          return true;
        }
        if (frame.node === root) return false;
        frame.list = 1;
        frame.next = 0;
      }
      for (;;) {
        const list = frame.list === 1 ? reachOf(frame.node) : sheetReach;
        if (frame.reach < list.length) {
          const [found, marker] = list[frame.reach];
          target = found[frame.next];
          times = timesAt(frame.node, marker);
          if (++frame.next === found.length) {
            frame.reach++;
            frame.next = 0;
          }
          return true;
        }
        if (frame.list === 2) return false;
        frame.list = 2;
        frame.reach = 0;
      }
    };
    const path: Frame[] = [];
    const enter = (node: number, times: number) => {
      reachOf(node);
      pathIndex[node] = path.length;
      path.push({ node, list: 0, reach: 0, next: 0, total: node === root ? 0 : 1 + extra[node], backTo: path.length, times });
    };
    enter(root, 1);
    for (;;) {
      const frame = path[path.length - 1];
      if (frame.total > limit) throw new Refused(this.tooMany());
      if (advance(frame)) {
        if (++steps > maxSteps) throw new Refused("is too complex to draw");
        if (pathIndex[target] >= 0) frame.backTo = Math.min(frame.backTo, pathIndex[target]);
        else if (memo[target] >= 0) frame.total += times * memo[target];
        else enter(target, times);
        continue;
      }
      path.pop();
      pathIndex[frame.node] = -1;
      if (frame.backTo >= path.length) memo[frame.node] = frame.total;
      const parent = path[path.length - 1];
      if (!parent) return frame.total;
      parent.total += frame.times * frame.total;
      parent.backTo = Math.min(parent.backTo, frame.backTo);
    }
  }
}

/** The cost of drawing an SVG text, or why it is refused. */
export function measureSvg(text: string, limits: SvgLimits): SvgMeasure {
  try {
    return { ok: true, cost: new Measurer(limits, 0).measure(text) };
  } catch (e) {
    if (e instanceof Refused) return { ok: false, reason: e.message };
    throw e;
  }
}
