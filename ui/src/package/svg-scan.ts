// Reads the element tree of an SVG text as far as drawing cost goes: each element's parent, id and
// the references it makes (href fragments, url() in attributes and style sheets, embedded pictures).
// A linear scan, not a full XML parser: what it cannot tell apart it counts, so it may overcount a
// picture's cost but never undercount it.

/** A reference from an element or a style sheet. */
export interface SvgReference {
  /** The fragment id, the data: address of an embedded picture, or null for a colour template. */
  readonly target: string | null;
  readonly kind: "fragment" | "picture" | "template";
  /** A marker reference: drawn once at each vertex of the element. */
  readonly marker: boolean;
}

export interface SvgElement {
  readonly name: string;
  /** Index of the parent element, -1 at the top. */
  readonly parent: number;
  id: string | null;
  readonly references: SvgReference[];
  /** The element's outline (its path data or points), read only when markers are drawn on it. */
  outline: string;
}

/** Vertices of an element's outline: each is a place a marker may be drawn. */
export function vertices(element: SvgElement): number {
  return element.name === "line" ? 2 : Math.max(1, outlineVertices(element.outline));
}

/**
 * The fewest numbers each path command may be written with per vertex it makes: "h" and "v" take
 * one, an arc four (its two flags and the x after them may run together, "1110"), a curve six or
 * four. A list of points has no command: two numbers a vertex.
 */
const NUMBERS_PER_VERTEX: Readonly<Record<string, number>> = { m: 2, l: 2, t: 2, h: 1, v: 1, c: 6, s: 4, q: 4, a: 4 };
const OUTLINE_TOKEN = /[a-df-z]|[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?/gi;

/** Vertices of path data or a list of points, never fewer than they draw. */
function outlineVertices(outline: string): number {
  let vertices = 0;
  let perVertex = 2;
  let numbers = 0;
  const endCommand = () => {
    vertices += Math.ceil(numbers / perVertex);
    numbers = 0;
  };
  for (const [token] of outline.matchAll(OUTLINE_TOKEN)) {
    const command = token.toLowerCase();
    if (command in NUMBERS_PER_VERTEX) {
      endCommand();
      perVertex = NUMBERS_PER_VERTEX[command];
    } else if (command === "z") {
      endCommand();
      vertices++; // the close is a vertex too
    } else if (/[a-z]/.test(command)) {
      endCommand(); // not a path command: what follows is not drawn
      perVertex = Number.POSITIVE_INFINITY;
    } else numbers++;
  }
  endCommand();
  return vertices;
}

export interface SvgTree {
  readonly elements: SvgElement[];
  /** References in <style> sheets: any rule may match any element. */
  readonly sheet: SvgReference[];
}

/** Elements whose href is followed when drawing: clones, pictures, inherited paint servers and filters. */
const FOLLOWS_HREF = new Set(["use", "image", "feimage", "pattern", "lineargradient", "radialgradient", "filter", "textpath", "tref"]);

const XML_REFERENCE = /&(?:#x([0-9a-f]+)|#(\d+)|(amp|lt|gt|quot|apos));/gi;
const NAMED: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

/** Attribute values and text with XML character references replaced, as the XML parser does. */
export function decodeXmlText(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(XML_REFERENCE, (whole, hex: string | undefined, dec: string | undefined, name: string | undefined) => {
    if (name) return NAMED[name.toLowerCase()];
    const code = hex ? parseInt(hex, 16) : Number(dec);
    return code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

const CSS_ESCAPE = /\\(?:([0-9a-f]{1,6})[ \t\n\r\f]?|([^\n\r\f0-9a-f]))/gi;

function decodeCssText(text: string): string {
  if (!text.includes("\\")) return text;
  return text.replace(CSS_ESCAPE, (_, hex: string | undefined, char: string | undefined) => {
    if (char !== undefined) return char;
    const code = parseInt(hex!, 16);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : "\ufffd";
  });
}

/** What an address names: a fragment of this document, an embedded picture, a colour template, or nothing drawn. */
function referenceTo(address: string, marker: boolean): SvgReference | undefined {
  // Addresses lose surrounding white space, and tabs and line breaks anywhere, when they are parsed.
  const a = address.replace(/[\t\n\r]/g, "").trim();
  if (a.includes("{{")) return { target: null, kind: "template", marker };
  if (a.startsWith("#")) return { target: a.slice(1), kind: "fragment", marker };
  if (/^data:\s*image\//i.test(a)) return { target: a, kind: "picture", marker };
  return undefined;
}

const URL_FUNCTION = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*))/gi;

/**
 * References of a CSS text (a sheet, a style attribute, or a presentation attribute named `property`).
 * Each url() is found in the whole text first: its address may hold ";", "{" or "}" (a data: address,
 * a colour template), which would otherwise be read as the end of its declaration. The property a
 * url() belongs to is the name after the last of those outside any url() before it.
 */
function cssReferences(css: string, out: SvgReference[], property?: string): void {
  const text = decodeCssText(css);
  if (!/url\(/i.test(text)) return;
  let name = property ?? "";
  let from = 0;
  for (const m of text.matchAll(URL_FUNCTION)) {
    if (property === undefined) {
      const between = text.slice(from, m.index);
      const cut = Math.max(between.lastIndexOf(";"), between.lastIndexOf("{"), between.lastIndexOf("}"));
      // No declaration ended since the last url(): this one belongs to the same property.
      if (cut >= 0 || from === 0) {
        const declaration = between.slice(cut + 1);
        const colon = declaration.indexOf(":");
        name = colon < 0 ? "" : declaration.slice(0, colon);
      }
    }
    from = m.index + m[0].length;
    const found = referenceTo(m[1] ?? m[2] ?? m[3] ?? "", /^\s*marker/i.test(name));
    if (found) out.push(found);
  }
}


const isSpace = (c: number) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
const GT = 0x3e;
const SLASH = 0x2f;
const EQUALS = 0x3d;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;

/** Thrown when the text holds more elements than the caller allows. */
export class TooManyElements extends Error {}

/**
 * The elements of an SVG text. Throws TooManyElements past `maxElements`, so that a huge text is
 * never held as records.
 */
export function scanSvg(text: string, maxElements: number): SvgTree {
  const elements: SvgElement[] = [];
  const sheet: SvgReference[] = [];
  const open: number[] = [];
  let styleStart = -1;
  const n = text.length;
  let at = 0;
  const skipTo = (end: string, from: number) => {
    const found = text.indexOf(end, from);
    return found < 0 ? n : found + end.length;
  };
  while (at < n) {
    const lt = text.indexOf("<", at);
    if (lt < 0) break;
    if (text.startsWith("<!--", lt)) {
      at = skipTo("-->", lt + 4);
    } else if (text.startsWith("<![CDATA[", lt)) {
      const end = text.indexOf("]]>", lt);
      // Inside a style element, its content is part of the sheet, taken whole at </style>.
      at = end < 0 ? n : end + 3;
    } else if (text.startsWith("<?", lt)) {
      at = skipTo("?>", lt + 2);
    } else if (text.startsWith("<!", lt)) {
      // A document type, with an internal subset in brackets.
      const bracket = text.indexOf("[", lt);
      const close = text.indexOf(">", lt);
      at = bracket >= 0 && (close < 0 || bracket < close) ? skipTo(">", skipTo("]", bracket)) : skipTo(">", lt);
    } else if (text.startsWith("</", lt)) {
      const top = open.pop();
      if (top !== undefined && styleStart >= 0 && elements[top].name === "style") {
        cssReferences(decodeXmlText(text.slice(styleStart, lt).replace(/<!\[CDATA\[|\]\]>/g, "")), sheet);
        styleStart = -1;
      }
      at = skipTo(">", lt + 2);
    } else {
      at = readElement(lt + 1);
    }
  }
  return { elements, sheet };

  /** Where a name (of an element or attribute) that begins at `from` ends. */
  function nameEnd(from: number): number {
    let i = from;
    for (; i < n; i++) {
      const c = text.charCodeAt(i);
      if (isSpace(c) || c === GT || c === SLASH || c === EQUALS) break;
    }
    return i;
  }

  function skipSpace(from: number): number {
    let i = from;
    while (i < n && isSpace(text.charCodeAt(i))) i++;
    return i;
  }

  /** Reads one start tag from just after its "<"; returns where the scan goes on. */
  function readElement(from: number): number {
    let i = nameEnd(from);
    if (i === from) return from;
    if (elements.length >= maxElements) throw new TooManyElements();
    const qualified = text.slice(from, i);
    const name = qualified.slice(qualified.indexOf(":") + 1).toLowerCase();
    const element: SvgElement = { name, parent: open.length ? open[open.length - 1] : -1, id: null, references: [], outline: "" };
    const index = elements.push(element) - 1;
    for (;;) {
      i = skipSpace(i);
      if (i >= n) return n;
      const c = text.charCodeAt(i);
      if (c === GT) {
        open.push(index);
        if (name === "style") styleStart = i + 1;
        return i + 1;
      }
      if (c === SLASH) {
        if (text.charCodeAt(i + 1) === GT) return i + 2;
        i++;
        continue;
      }
      // An attribute: a name, then "=" and a quoted value (or, in a broken text, a bare one or none).
      const nameStart = i;
      i = Math.max(nameEnd(i), i + 1);
      const attribute = text.slice(nameStart, i);
      i = skipSpace(i);
      if (text.charCodeAt(i) !== EQUALS) continue;
      i = skipSpace(i + 1);
      const quote = text.charCodeAt(i);
      let value: string;
      if (quote === QUOTE || quote === APOSTROPHE) {
        const end = text.indexOf(text[i], i + 1);
        value = text.slice(i + 1, end < 0 ? n : end);
        i = end < 0 ? n : end + 1;
      } else {
        const start = i;
        while (i < n && !isSpace(text.charCodeAt(i)) && text.charCodeAt(i) !== GT) i++;
        value = text.slice(start, i);
      }
      readAttribute(element, attribute, decodeXmlText(value));
    }
  }
}

function readAttribute(element: SvgElement, qualified: string, value: string): void {
  const local = qualified.slice(qualified.indexOf(":") + 1).toLowerCase();
  if (local === "id") {
    element.id ??= value;
  } else if (local === "href" || local === "src") {
    const found = FOLLOWS_HREF.has(element.name) ? referenceTo(value, false) : undefined;
    if (found) element.references.push(found);
  } else if (local === "d" || local === "points") {
    element.outline += ` ${value}`;
  } else {
    cssReferences(value, element.references, local === "style" ? undefined : local);
  }
}
