// Bounds on JSON taken from outside. The back end refuses documents nested deeper than the same
// number, so a document one side accepts is never too deep for the other.

/** Arrays and objects may nest at most this many levels in any JSON the pages accept. */
export const MAX_JSON_DEPTH = 64;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;

/** Bounds on what JSON.parse builds from a text. */
export interface JsonBounds {
  depth: number;
  /** Arrays and objects. */
  containers: number;
  /** Elements of arrays and members of objects, roughly: one more than the commas outside strings. */
  values: number;
}

/**
 * The arrays, objects and values JSON.parse would build from a text, or why it must not: one pass
 * that skips strings and ends as soon as the nesting, the arrays and objects or the values pass
 * their bounds, so a hostile text is refused before JSON.parse builds anything from it (parsing a
 * million small objects takes seconds; counting them, milliseconds). For a malformed text the
 * answer only has to agree with JSON.parse up to its first error, which it does.
 */
export function jsonSize(text: string, bounds: JsonBounds): { containers: number; values: number } | string {
  let depth = 0;
  let containers = 0;
  let values = 1;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      for (i++; i < n; i++) {
        const s = text.charCodeAt(i);
        if (s === BACKSLASH) i++;
        else if (s === QUOTE) break;
      }
    } else if (c === COMMA) {
      if (++values > bounds.values) return `the JSON holds more than ${bounds.values} values`;
    } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
      if (++depth > bounds.depth) return "the JSON nests too deep";
      if (++containers > bounds.containers) return `the JSON holds more than ${bounds.containers} arrays and objects`;
    } else if ((c === CLOSE_ARRAY || c === CLOSE_OBJECT) && depth > 0) {
      depth--;
    }
  }
  return { containers, values };
}

/** True when the arrays and objects of a JSON text nest deeper than `limit`. */
export function jsonTextTooDeep(text: string, limit = MAX_JSON_DEPTH): boolean {
  return typeof jsonSize(text, { depth: limit, containers: Infinity, values: Infinity }) === "string";
}

/** Thrown by `parseJsonBounded` for a text nested deeper than the limit. */
export class JsonTooDeepError extends Error {
  constructor(readonly limit: number) {
    super(`JSON is nested deeper than ${limit} levels`);
    this.name = "JsonTooDeepError";
  }
}

/** JSON.parse for outside text: also throws `JsonTooDeepError` for nesting deeper than `limit`. */
export function parseJsonBounded(text: string, limit = MAX_JSON_DEPTH): unknown {
  if (jsonTextTooDeep(text, limit)) throw new JsonTooDeepError(limit);
  return JSON.parse(text);
}

const TOO_DEEP = Symbol("too deep");

function copyLevel(value: unknown, levelsLeft: number): unknown {
  if (typeof value !== "object" || value === null) return value;
  if (levelsLeft === 0) throw TOO_DEEP;
  if (Array.isArray(value)) return value.map((item) => copyLevel(item, levelsLeft - 1));
  // Object.fromEntries defines keys as own data, so "__proto__" stays an ordinary key.
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, copyLevel(v, levelsLeft - 1)]));
}

/**
 * A deep copy of plain data, or undefined when its arrays and objects nest deeper than `limit`
 * levels (a scalar has depth 0, `[]` depth 1). A cycle, impossible in parsed JSON, counts as too deep.
 */
export function copyJsonBounded<T>(value: T, limit = MAX_JSON_DEPTH): T | undefined {
  try {
    return copyLevel(value, limit) as T;
  } catch (e) {
    if (e === TOO_DEEP) return undefined;
    throw e;
  }
}
