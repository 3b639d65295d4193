import { readFileSync, readdirSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { afterEach, describe, expect, test } from "vitest";
import { BACKEND_PATTERNS, translateBackEndText } from "./backend-texts";
import { UI_DICTIONARY } from "./dictionary";
import { setLanguage } from "./i18n";

afterEach(() => setLanguage("en"));

describe("texts from the back end as the pages show them", () => {
  // [what the back end sent, what the Vietnamese window shows]
  const SHOWN: [string, string][] = [
    ["Enter a valid Twitch channel name.", "Hãy nhập tên kênh Twitch hợp lệ."],
    ["That file is too large.", "Tệp đó quá lớn."],
    ["Could not reach Twitch: Connection refused", "Không kết nối được tới Twitch: Connection refused"],
    ["Port 80 is not available: Permission denied", "Không dùng được cổng 80: Permission denied"],
    ["Could not save the character: No space left on device", "Không lưu được nhân vật: No space left on device"],
    ["YouTube returned an error (503).", "YouTube báo lỗi (503)."],
    // The tracker's status names the real model folder, kept as it came.
    [
      "The face tracking model is missing. Download face_landmarker.task from MediaPipe's face landmarker page, put it in the mediapipe folder of Vellora's data folder (/srv/data/app.vellora.desktop/mediapipe/), then switch Track my face off and on.",
      "Thiếu mô hình theo dõi khuôn mặt. Hãy tải face_landmarker.task từ trang face landmarker của MediaPipe, đặt vào thư mục mediapipe trong thư mục dữ liệu của Vellora (/srv/data/app.vellora.desktop/mediapipe/), rồi tắt và bật lại Theo dõi khuôn mặt tôi.",
    ],
    // An empty system message, and one that looks like a placeholder, are kept as they came.
    ["Port 47821 is not available: ", "Không dùng được cổng 47821: "],
    ["Twitch connection dropped: {0} {1}", "Mất kết nối với Twitch: {0} {1}"],
    // A whole text the dictionary knows wins over the pattern it also matches.
    [
      "The update could not be installed: on Linux, new versions of Vellora come from the download page.",
      "Không cài được bản cập nhật: trên Linux, phiên bản mới của Vellora được tải từ trang tải xuống.",
    ],
    ["The update could not be installed: the signature does not match", "Không cài được bản cập nhật: the signature does not match"],
    // A painter's refusal names the picture, kept as it came.
    ["parts/hat.svg takes too long to draw", "parts/hat.svg mất quá nhiều thời gian để vẽ"],
    // What no pattern knows is shown as it came: a server's own message, or a pattern's start alone.
    ["Something the server said.", "Something the server said."],
    ["Could not reach Twitch", "Could not reach Twitch"],
  ];

  test.each(SHOWN)("%j in Vietnamese", (sent, shown) => {
    setLanguage("vi");
    expect(translateBackEndText(sent)).toBe(shown);
  });

  test("in English every text is shown as it came", () => {
    for (const [sent] of SHOWN) expect(translateBackEndText(sent)).toBe(sent);
  });

  test("every pattern has a Vietnamese row with the same placeholders", () => {
    const placeholders = (text: string) => [...text.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort();
    for (const pattern of BACKEND_PATTERNS) {
      expect(Object.hasOwn(UI_DICTIONARY, pattern), pattern).toBe(true);
      expect(placeholders(UI_DICTIONARY[pattern]), pattern).toEqual(placeholders(pattern));
    }
  });
});

// The back end's sources whose texts reach a page: command failures and the live services' status.
// (The MCP tools' texts go to agents, and the start-up's to standard error.)
const ROOT = resolve(__dirname, "../../..");
const SOURCES = ["src/library", "src/live", "src/chat", "src/account", "src/core", "src/mcp/mcp_server.cpp", "src/drawing", "src/painter/picture_job.cpp"];
// Capitalised literals followed by "+" that are not messages for the user.
const NOT_MESSAGES = new Set(["Bearer ", "Vellora "]);

function cppFiles(path: string): string[] {
  const full = join(ROOT, path);
  if (full.endsWith(".cpp")) return [full];
  return readdirSync(full, { withFileTypes: true }).filter((e) => e.isFile() && /\.[ch]pp$/.test(e.name)).map((e) => join(full, e.name));
}

/** The user-facing literals of a C++ source: whole sentences, and the fixed starts of built ones. */
function messageLiterals(source: string): { fixed: string[]; starts: string[] } {
  const code = source.replace(/(^|\s)\/\/.*$/gm, "$1");
  const fixed: string[] = [];
  const starts: string[] = [];
  for (const [, body, plus] of code.matchAll(/"((?:[^"\\\n]|\\.)*)"(\s*\+)?/g)) {
    const text = body.replace(/\\(.)/g, "$1");
    // A capital and then a small letter or a space: a sentence, not a protocol word ("PONG :").
    if (!/^[A-Z][a-z ]/.test(text) || NOT_MESSAGES.has(text)) continue;
    if (plus) starts.push(text);
    else if (text.endsWith(".") && text.includes(" ")) fixed.push(text);
  }
  return { fixed, starts };
}

test("every text the back end sends to a page is shown through the dictionary", () => {
  const missing: string[] = [];
  let seen = 0;
  for (const file of SOURCES.flatMap(cppFiles)) {
    const { fixed, starts } = messageLiterals(readFileSync(file, "utf8"));
    const where = relative(ROOT, file);
    seen += fixed.length + starts.length;
    for (const text of fixed) if (!Object.hasOwn(UI_DICTIONARY, text)) missing.push(`${where}: ${JSON.stringify(text)} has no row`);
    for (const start of starts) {
      if (!BACKEND_PATTERNS.some((pattern) => pattern.startsWith(start))) missing.push(`${where}: ${JSON.stringify(start)}… matches no pattern`);
    }
  }
  expect(seen).toBeGreaterThan(40);
  expect(missing).toEqual([]);
});
