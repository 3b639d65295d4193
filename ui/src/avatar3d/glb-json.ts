// Reading a glTF document the way the model check does: every value is checked where it is read, and
// a wrong one ends the check with the reason.
export type Json = Record<string, unknown>;

/** A reason the loader must not read the file. */
export class Refused extends Error {}

export function refuse(reason: string): never {
  throw new Refused(reason);
}

export const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

export function whole(value: unknown, what: string, min = 0): number {
  if (!Number.isSafeInteger(value) || (value as number) < min) refuse(`${what} is not a whole number of at least ${min}`);
  return value as number;
}

/** Refuses a name that is not text: the loader makes names unique by editing them as text. */
export function textName(object: Json, what: string): void {
  if (object.name && typeof object.name !== "string") refuse(`${what}'s name is not text`);
}

/** A list of at least `least` numbers. */
export function numbers(value: unknown, least: number, what: string): void {
  if (!Array.isArray(value) || value.length < least || !value.every((n) => typeof n === "number")) refuse(`${what} is not a list of ${least} numbers`);
}

export function reference(value: unknown, length: number, what: string): number {
  if (!Number.isInteger(value) || (value as number) < 0 || (value as number) >= length) refuse(`${what} names nothing`);
  return value as number;
}

/** An optional reference: undefined stays undefined. */
export function optionalReference(value: unknown, length: number, what: string): number | undefined {
  return value === undefined ? undefined : reference(value, length, what);
}

/** The objects of an optional list, at most `most` of them (counted before anything else is read). */
export function entries(parent: unknown, key: string, most: number): Json[] {
  const value = isObject(parent) ? parent[key] : undefined;
  if (value === undefined) return [];
  if (!Array.isArray(value)) refuse(`${key} is not a list of objects`);
  if (value.length > most) refuse(`more than ${most} ${key}`);
  if (!value.every(isObject)) refuse(`${key} is not a list of objects`);
  return value;
}

/** The numbers of an optional list, each a reference into a list of `length`. */
export function references(parent: Json, key: string, length: number): number[] {
  const value = parent[key];
  if (value === undefined) return [];
  if (!Array.isArray(value)) refuse(`${key} is not a list`);
  return value.map((item) => reference(item, length, key));
}

/** The values of an optional object, at most `most` of them. */
export function members(parent: unknown, key: string, most: number): Json[] {
  const value = isObject(parent) ? parent[key] : undefined;
  if (value === undefined) return [];
  if (!isObject(value)) refuse(`${key} is not an object`);
  const values = Object.values(value);
  if (values.length > most) refuse(`more than ${most} ${key}`);
  if (!values.every(isObject)) refuse(`${key} holds something other than objects`);
  return values;
}

export function path(value: unknown, ...keys: string[]): unknown {
  let at = value;
  for (const key of keys) at = isObject(at) ? at[key] : undefined;
  return at;
}

