// Independent check of the video-link table: the same recognition rules written over Node's
// WHATWG `URL`. `--check` fails when the table's expected ids differ; `--write` refreshes them.
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const table = join(dirname(fileURLToPath(import.meta.url)), "..", "data", "video_id_cases.json");
const WHITE_SPACE = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const trimWhiteSpace = (s) => s.replace(new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, "gu"), "");
const isVideoId = (s) => /^[A-Za-z0-9_-]{11}$/.test(s);

function stripLabels(host, label) {
  while (host.startsWith(label + ".") && host.length > label.length + 1) host = host.slice(label.length + 1);
  return host;
}

export function extractVideoId(raw) {
  const text = trimWhiteSpace(raw);
  if (isVideoId(text)) return text;
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (!url.hostname) return null;
  const host = stripLabels(stripLabels(url.hostname, "www"), "m");
  if (!url.pathname.startsWith("/")) return null;
  const segments = url.pathname.slice(1).split("/");
  let candidate = null;
  if (host === "youtu.be") {
    candidate = segments[0];
  } else if (host === "youtube.com") {
    if (segments.length === 1 && segments[0] === "watch") candidate = new URLSearchParams(url.search).get("v");
    else if (segments.length === 2 && ["shorts", "embed", "live"].includes(segments[0])) candidate = segments[1];
  }
  return candidate !== null && isVideoId(candidate) ? candidate : null;
}

const cases = JSON.parse(readFileSync(table, "utf8"));
const mode = process.argv[2] ?? "--check";
let failures = 0;
for (const c of cases) {
  const id = extractVideoId(c.input);
  if (mode === "--write") c.id = id;
  else if (id !== c.id) {
    failures++;
    console.error(`mismatch for ${JSON.stringify(c.input)}: table ${JSON.stringify(c.id)}, URL oracle ${JSON.stringify(id)}`);
  }
}
if (mode === "--write") writeFileSync(table, JSON.stringify(cases, null, 2) + "\n");
else console.log(`${cases.length - failures}/${cases.length} video-link cases agree with Node's URL`);
process.exit(failures ? 1 : 0);
