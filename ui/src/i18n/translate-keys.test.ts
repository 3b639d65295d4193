// Every literal text that page code passes to translate() must be a dictionary key, or the
// Vietnamese interface would silently show English.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, test } from "vitest";
import { UI_DICTIONARY } from "./dictionary";

const SRC = resolve(__dirname, "..");

// translate( followed by a string literal as its first argument: "…", '…' or `…` without ${.
const CALL =
  /\btranslate\s*\(\s*("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\$]|\\.|\$(?!\{))*`)\s*[,)]/g;

function unquote(literal: string): string {
  const body = literal.slice(1, -1);
  return body.replace(/\\(u\{[0-9a-fA-F]+\}|u[0-9a-fA-F]{4}|x[0-9a-fA-F]{2}|\r\n|[\s\S])/g, (_m, esc: string) => {
    if (esc.startsWith("u{")) return String.fromCodePoint(Number.parseInt(esc.slice(2, -1), 16));
    if (esc.length > 1 && (esc[0] === "u" || esc[0] === "x")) return String.fromCharCode(Number.parseInt(esc.slice(1), 16));
    const simple: Record<string, string> = { n: "\n", t: "\t", r: "\r", b: "\b", f: "\f", v: "\v", "0": "\0" };
    if (esc === "\n" || esc === "\r\n") return "";
    return simple[esc] ?? esc;
  });
}

function translatedLiterals(source: string): string[] {
  return [...source.matchAll(CALL)].map((m) => unquote(m[1]));
}

function sourceFiles(dir: string): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...sourceFiles(path));
    else if (/\.(ts|tsx)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)) out.push(path);
  }
  return out;
}

describe("translated literals", () => {
  test("the scanner finds literal first arguments in every quoting style", () => {
    const sample = [
      'translate("Settings")',
      "translate('Hi, I\\'m Pipa!')",
      'translate(\n  "Version {0}",\n  version)',
      "translate(`Loading…`)",
      'translate("Say \\u201c{0}\\u201d", text)',
      "translate(`Hello ${name}`)", // built at run time: not a literal
      "translate(label)",
      "ctx.translate(10, 20)",
      'mytranslate("x")',
    ].join(";\n");
    expect(translatedLiterals(sample)).toEqual(["Settings", "Hi, I'm Pipa!", "Version {0}", "Loading…", "Say “{0}”"]);
  });

  test("every literal passed to translate in the page sources is a dictionary key", () => {
    const files = sourceFiles(SRC);
    expect(files.length).toBeGreaterThan(0);
    const unknown: string[] = [];
    for (const file of files) {
      for (const text of translatedLiterals(readFileSync(file, "utf8"))) {
        if (!Object.hasOwn(UI_DICTIONARY, text)) unknown.push(`${relative(SRC, file)}: ${JSON.stringify(text)}`);
      }
    }
    expect(unknown).toEqual([]);
  });
});
