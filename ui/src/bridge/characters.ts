// Character list and character files: built-in ones from the page's own assets, the user's own
// from the back end.

import { isDesktop, invokeCommand, invokeWithHeaders } from "./core";
import { errorText } from "./ipc";
import { isObject } from "./config";
import { settleWithin } from "../common/patience";
import { wellFormed } from "../common/text";

export interface CharacterIndexItem {
  id: string;
  name: string;
  file?: unknown;
  kind?: unknown;
}

export interface CharacterEntry {
  id: string;
  name: string;
  source: string;
  kind: string;
  [key: string]: unknown;
}

const INDEX_PATH = "/characters/index.json";
const SAFE_FILE = /^[A-Za-z0-9_.-]+\.(?:vask|vrm)$/;

let indexMemo: Promise<CharacterIndexItem[]> | null = null;

async function fetchIndex(): Promise<CharacterIndexItem[]> {
  const reply = await fetch(INDEX_PATH);
  if (!reply.ok) throw new Error(`could not read the character list (${reply.status})`);
  const parsed: unknown = await reply.json();
  if (!Array.isArray(parsed)) return [];
  return parsed.filter((item): item is CharacterIndexItem => isObject(item) && typeof item.id === "string");
}

/** The built-in index, fetched once per page; a failure is forgotten so the next call retries. */
export function loadCharacterIndex(): Promise<CharacterIndexItem[]> {
  if (indexMemo) return indexMemo;
  const request = fetchIndex();
  indexMemo = request;
  request.catch(() => {
    if (indexMemo === request) indexMemo = null;
  });
  return request;
}

export interface CharacterList {
  entries: CharacterEntry[];
  /** Why the user's own characters are missing from `entries`: the failure of "list_characters". */
  failure: string | null;
}

/** The characters as `listCharacters` gives them, with the back end's failure, which that hides. */
export async function listCharactersWithFailure(): Promise<CharacterList> {
  const builtIn: CharacterEntry[] = (await loadCharacterIndex()).map((item) => ({
    id: item.id,
    name: typeof item.name === "string" ? item.name : item.id,
    source: "builtin",
    kind: typeof item.kind === "string" && item.kind !== "" ? item.kind : "2d",
  }));
  if (!isDesktop) return { entries: builtIn, failure: null };
  let fromBackEnd: unknown;
  try {
    fromBackEnd = await invokeCommand("list_characters");
  } catch (error) {
    return { entries: builtIn, failure: errorText(error) };
  }
  const own = Array.isArray(fromBackEnd) ? fromBackEnd.filter((e): e is CharacterEntry => isObject(e) && typeof e.id === "string") : [];
  return { entries: withOwnCharacters(builtIn, own), failure: null };
}

/** The built-in characters and the user's own; a failing "list_characters" counts as none of the user's. */
export async function listCharacters(): Promise<CharacterEntry[]> {
  return (await listCharactersWithFailure()).entries;
}

/**
 * The built-in characters followed by the user's own. One imported under a built-in's id takes that
 * built-in's place: reading the id gives the imported file, so the list names it and offers its
 * removal, after which the built-in is listed again.
 */
function withOwnCharacters(builtIn: readonly CharacterEntry[], own: readonly CharacterEntry[]): CharacterEntry[] {
  const byId = new Map(own.map((entry) => [entry.id, entry]));
  const listed = builtIn.map((entry) => byId.get(entry.id) ?? entry);
  const builtInIds = new Set(builtIn.map((entry) => entry.id));
  return [...listed, ...own.filter((entry) => !builtInIds.has(entry.id))];
}

function asBytes(result: unknown): Uint8Array | null {
  if (result instanceof ArrayBuffer) return new Uint8Array(result);
  if (ArrayBuffer.isView(result)) return new Uint8Array(result.buffer, result.byteOffset, result.byteLength);
  if (Array.isArray(result) && result.every((n) => typeof n === "number")) return Uint8Array.from(result);
  return null;
}

function startsWith(bytes: Uint8Array, magic: string): boolean {
  if (bytes.length < magic.length) return false;
  for (let i = 0; i < magic.length; i++) if (bytes[i] !== magic.charCodeAt(i)) return false;
  return true;
}

function notInstalled(id: string): Error {
  return new Error(`Character "${id}" is not installed.`);
}

async function fetchBytes(path: string): Promise<Uint8Array> {
  try {
    const reply = await fetch(path);
    if (!reply.ok) return new Uint8Array(0);
    return new Uint8Array(await reply.arrayBuffer());
  } catch {
    return new Uint8Array(0);
  }
}

async function readBuiltIn(id: string): Promise<Uint8Array> {
  let index: CharacterIndexItem[] = [];
  try {
    index = await loadCharacterIndex();
  } catch {
    index = [];
  }
  const item = index.find((entry) => entry.id === id);
  const file = item && typeof item.file === "string" && SAFE_FILE.test(item.file) ? item.file : `${id}.vask`;
  const bytes = await fetchBytes(`/characters/${encodeURIComponent(file)}`);
  // A ZIP (.vask package) or a GLB container (VRM model); anything else, such as an HTML
  // error page served with a success status, is not a character.
  if (startsWith(bytes, "PK") || startsWith(bytes, "glTF")) return bytes;
  throw notInstalled(id);
}

async function readOwnOrBuiltIn(id: string): Promise<Uint8Array> {
  if (!isDesktop) return readBuiltIn(id);
  let result: unknown;
  try {
    result = await invokeCommand("read_character", { id });
  } catch (error) {
    const text = errorText(error);
    if (text !== "not-ours") throw new Error(text);
    return readBuiltIn(id);
  }
  const bytes = asBytes(result);
  if (!bytes) throw notInstalled(id);
  return bytes;
}

/** A character's file: the user's own from the back end, a built-in one from the page's assets. */
export function readCharacter(id: string): Promise<Uint8Array> {
  // A read that is never answered fails as a read that found nothing.
  return settleWithin(readOwnOrBuiltIn(id), () => notInstalled(id));
}

/**
 * A built-in character's file from the page's own assets, whatever the user imported under its id:
 * what is shown when nothing else can be.
 */
export function readBuiltInCharacter(id: string): Promise<Uint8Array> {
  return settleWithin(readBuiltIn(id), () => notInstalled(id));
}

/** Stores a character file under an id; a second import under the same id replaces the first. */
export function importCharacter(bytes: Uint8Array, id: string, name: string): Promise<void> {
  // Header values travel as Latin-1: the name goes percent-encoded, which a lone surrogate cannot be.
  return invokeWithHeaders("import_character", bytes, { "x-vask-id": id, "x-vask-name": encodeURIComponent(wellFormed(name)) });
}

export async function removeCharacter(id: string): Promise<void> {
  await invokeCommand("remove_character", { id });
}
