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
const COLON = 0x3a;
const COMMA = 0x2c;

const isJsonSpace = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

/** What a JSON text may hold; a bound left out is not checked. */
export interface JsonBounds {
  /** Arrays and objects nested at most this many levels. */
  depth: number;
  /** Arrays and objects in all. */
  containers?: number;
  /** Keys of one object. */
  keysPerObject?: number;
  /** Keys of all objects together. */
  keys?: number;
  /** Values of the whole text: the text itself, every array element and every object member. */
  values?: number;
}

export type JsonBound = keyof JsonBounds;

/** What JSON.parse would build from a text. */
export interface JsonCounts {
  containers: number;
  keys: number;
  values: number;
}

/**
 * The arrays, objects, keys and values JSON.parse would build from a text, or the first bound it
 * passes. One pass that skips strings and stops at that bound, so a hostile text is refused before
 * JSON.parse builds anything from it: parsing an object of a few hundred thousand distinct keys, or
 * a million small objects, takes seconds; counting them, milliseconds. For a malformed text the
 * answer only has to agree with JSON.parse up to its first error, which it does.
 */
export function jsonSize(text: string, bounds: JsonBounds): JsonCounts | JsonBound {
  const {
    depth: maxDepth,
    containers: maxContainers = Infinity,
    keysPerObject = Infinity,
    keys: maxKeys = Infinity,
    values: maxValues = Infinity,
  } = bounds;
  const inObject = new Uint8Array(maxDepth + 1);
  const keysHere = new Uint32Array(maxDepth + 1);
  let depth = 0;
  let containers = 0;
  let keys = 0;
  let values = 1;
  if (values > maxValues) return "values";
  // Just inside "[": the next character that is not white space begins the first element, or ends the array.
  let arrayOpened = false;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (arrayOpened && !isJsonSpace(c)) {
      arrayOpened = false;
      if (c !== CLOSE_ARRAY && ++values > maxValues) return "values";
    }
    if (c === QUOTE) {
      for (i++; i < n; i++) {
        const s = text.charCodeAt(i);
        if (s === BACKSLASH) i++;
        else if (s === QUOTE) break;
      }
    } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
      if (++depth > maxDepth) return "depth";
      if (++containers > maxContainers) return "containers";
      inObject[depth] = c === OPEN_OBJECT ? 1 : 0;
      keysHere[depth] = 0;
      arrayOpened = c === OPEN_ARRAY;
    } else if ((c === CLOSE_ARRAY || c === CLOSE_OBJECT) && depth > 0) {
      depth--;
    } else if (depth > 0 && (inObject[depth] ? c === COLON : c === COMMA)) {
      // A colon ends a key (a member follows), a comma in an array begins the next element.
      if (++values > maxValues) return "values";
      if (inObject[depth]) {
        if (++keysHere[depth] > keysPerObject) return "keysPerObject";
        if (++keys > maxKeys) return "keys";
      }
    }
  }
  return { containers, keys, values };
}

/** True when the arrays and objects of a JSON text nest deeper than `limit`, found without parsing it. */
export function jsonTextTooDeep(text: string, limit = MAX_JSON_DEPTH): boolean {
  return jsonSize(text, { depth: limit }) === "depth";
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
