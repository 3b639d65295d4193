// The MCP design tool in the back end checks designs against its own copy of the design tables
// (src/mcp/tool_tables.hpp); this keeps the two copies equal.
import { expect, test } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { DESIGN_OPTIONS, DESIGN_SHAPE_RANGES } from ".";

const header = readFileSync(resolve(__dirname, "../../../src/mcp/tool_tables.hpp"), "utf8");
const strings = (text: string) => [...text.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
const body = (name: string) => {
  const match = new RegExp(`\\b${name}\\s*\\{\\{?([\\s\\S]*?)\\}?\\};`).exec(header);
  if (!match) throw new Error(`${name} is not in tool_tables.hpp`);
  return match[1];
};

test("the tool's choices are the design's, in the same order", () => {
  const rows = [...body("TOOL_DESIGN_OPTIONS").matchAll(/\{"(\w+)",\s*(\w+)\.data\(\)/g)];
  const tool = Object.fromEntries(rows.map(([, key, values]) => [key, strings(body(values))]));
  const { colors, ...choices } = DESIGN_OPTIONS;
  expect(tool).toEqual(choices);
  expect(Object.keys(tool)).toEqual(Object.keys(choices));
  expect(strings(body("TOOL_COLOUR_KEYS"))).toEqual(colors);
});

test("the tool's size ranges are the design's", () => {
  const rows = [...body("TOOL_SHAPE_RANGES").matchAll(/\{"(\w+)",\s*([\d.]+),\s*([\d.]+)\}/g)];
  expect(rows.map(([, key, min, max]) => [key, [Number(min), Number(max)]])).toEqual(Object.entries(DESIGN_SHAPE_RANGES));
});
