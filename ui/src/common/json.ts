// Bounds on JSON taken from outside. The back end refuses documents nested deeper than the same
// number, so a document one side accepts is never too deep for the other.

/** Arrays and objects may nest at most this many levels in any JSON the pages accept. */
export const MAX_JSON_DEPTH = 64;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;

/**
 * True when the arrays and objects of a JSON text nest deeper than `limit`. One pass that skips
 * strings, so a hostile text is refused before JSON.parse builds anything from it. For a malformed
 * text the answer only has to agree with JSON.parse up to its first error, which it does.
 */
export function jsonTextTooDeep(text: string, limit = MAX_JSON_DEPTH): boolean {
  let depth = 0;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      for (i++; i < n; i++) {
        const s = text.charCodeAt(i);
        if (s === BACKSLASH) i++;
        else if (s === QUOTE) break;
      }
    } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
      if (++depth > limit) return true;
    } else if ((c === CLOSE_ARRAY || c === CLOSE_OBJECT) && depth > 0) {
      depth--;
    }
  }
  return false;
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
