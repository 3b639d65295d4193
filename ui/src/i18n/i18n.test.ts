import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, test, vi } from "vitest";
import { LANGUAGE_OPTIONS, UI_DICTIONARY, getLanguage, resolveLanguage, setLanguage, translate } from "./i18n";

const placeholders = (text: string) => (text.match(/\{\d+\}/g) ?? []).sort();

// The rows whose Vietnamese wording is fixed; written out here independently of the dictionary file.
const FIXED_ROWS: [string, string][] = [
  ["Settings", "Cài đặt"],
  ["Quit Vellora", "Thoát Vellora"],
  ["Loading…", "Đang tải…"],
  ["Start here", "Bắt đầu"],
  ["Interface language", "Ngôn ngữ giao diện"],
  ["Windows follows the language Windows is set to.", "“Windows” dùng theo ngôn ngữ đang đặt cho Windows."],
  ["Email", "Email"],
  ["Neutral", "Bình thường"],
  ["neutral", "bình thường"],
  ["· every", "· tối đa mỗi"],
  ["s at most", "giây một lần"],
  [", then ", ", rồi "],
  [" and your changed voice is playing to the chosen output", " và giọng đã đổi đang phát ra thiết bị đã chọn"],
  ["Wag tail", "Vẫy đuôi"],
  ["That file is too large.", "Tệp đó quá lớn."],
  ["Wrong email or password.", "Sai email hoặc mật khẩu."],
  ["Hi, I'm Pipa!", "Chào bạn, mình là Pipa!"],
  ["That is not a Vellora design code. A code starts with “VL1.”", "Đây không phải mã thiết kế Vellora. Mã bắt đầu bằng “VL1.”"],
  ["Version {0}", "Phiên bản {0}"],
  ["Version {0} is available.", "Đã có phiên bản {0}."],
  ["Edit “{0}”", "Sửa “{0}”"],
  ["Enable {0}", "Bật {0}"],
  ["Chat starts with {0}", "Chat bắt đầu bằng {0}"],
  ["Chat contains “{0}”", "Chat có chứa “{0}”"],
  ["{0}+ bits", "Từ {0} bits"],
  ["Raid of {0}+ viewers", "Raid từ {0} người xem"],
  ["Custom event “{0}”", "Sự kiện tùy chỉnh “{0}”"],
  ["Look {0}", "Tỏ ra {0}"],
  ["Say “{0}”", "Nói “{0}”"],
  ["Now showing {0}. Change its colours and outfit, or pick another.", "Đang hiện {0}. Đổi màu và trang phục, hoặc chọn nhân vật khác."],
  ["by {0}", "của {0}"],
  ["Picture {0}", "Ảnh {0}"],
  ["Tracking your face at {0} frames a second.", "Đang theo dõi khuôn mặt bạn, {0} khung hình mỗi giây."],
  ["Hands in view: {0}.", "Số bàn tay trong khung hình: {0}."],
  [
    "Your changed voice is going to the virtual cable “{0}”. In OBS, add an Audio Input Capture source, choose the cable's output as its device, and mute your real microphone there so viewers do not hear both.",
    "Giọng đã đổi đang được gửi tới cáp ảo “{0}”. Trong OBS, thêm nguồn Audio Input Capture, chọn đầu ra của cáp làm thiết bị, và tắt tiếng micro thật ở đó để người xem không nghe cả hai.",
  ],
  [
    "A virtual audio cable is installed: “{0}”. Send your changed voice there to put it on stream.",
    "Máy đã có cáp âm thanh ảo: “{0}”. Gửi giọng đã đổi tới đó để đưa lên sóng.",
  ],
  ["Version {0} is ready!", "Đã có phiên bản {0}!"],
  [
    "I'll show you around. {0} is in a small window of its own on your desktop and copies what you do: typing, moving the mouse, using a gamepad. This window is where you set everything up; the steps below take a couple of minutes.",
    "Mình sẽ dẫn bạn đi một vòng. {0} đang ở trong một cửa sổ nhỏ riêng trên màn hình và làm theo thao tác của bạn: gõ phím, rê chuột, dùng tay cầm. Cửa sổ này là nơi bạn thiết lập mọi thứ; các bước bên dưới chỉ mất vài phút.",
  ],
  [
    "“{0}” was saved by an older version, which did not keep the design in the file. Its colours and accessories can still be changed on the Character page.",
    "“{0}” được lưu bằng phiên bản cũ, chưa ghi thiết kế vào file. Bạn vẫn đổi được màu và phụ kiện ở trang Nhân vật.",
  ],
  [
    "“{0}” is open. Change anything, then save under the same name to replace it, or under a new name to keep both.",
    "Đã mở “{0}”. Hãy sửa tùy ý, rồi lưu cùng tên để thay bản cũ, hoặc lưu tên mới để giữ cả hai.",
  ],
];

describe("UI_DICTIONARY", () => {
  const entries = Object.entries(UI_DICTIONARY);

  test("holds at least the 515 base rows, each written once in the source", () => {
    // Object keys collapse duplicates, so count the source rows too.
    const source = readFileSync(resolve(__dirname, "dictionary.ts"), "utf8");
    const rows = source.match(/^ {2}\[".*"\],$/gm) ?? [];
    expect(entries).toHaveLength(rows.length);
    expect(rows.length).toBeGreaterThanOrEqual(515);
  });

  test("every value is non-empty and keeps its key's placeholders and outer blanks", () => {
    const faults = entries.filter(
      ([en, vi]) =>
        vi.trim() === "" ||
        placeholders(en).join() !== placeholders(vi).join() ||
        /^\s/.test(en) !== /^\s/.test(vi) ||
        /\s$/.test(en) !== /\s$/.test(vi),
    );
    expect(faults).toEqual([]);
    expect(entries.filter(([en]) => en.includes("{0}"))).toHaveLength(41);
  });

  test("the fixed rows are exact, and only the names of things read the same in both languages", () => {
    expect(FIXED_ROWS).toHaveLength(40);
    for (const [en, vi] of FIXED_ROWS) expect([en, UI_DICTIONARY[en]]).toEqual([en, vi]);
    expect(entries.filter(([en, vi]) => en === vi).map(([en]) => en)).toEqual(["Email", "Camera", "Robot", "Radio", "Bits", "Super Chat", "Raid"]);
  });

  test("is read-only and has no inherited keys", () => {
    expect(Object.isFrozen(UI_DICTIONARY)).toBe(true);
    expect("toString" in UI_DICTIONARY).toBe(false);
  });
});

describe("translate", () => {
  afterEach(() => setLanguage("en"));

  // [language, text, values, expected]
  const cases: [string, string, unknown[], string][] = [
    ["en", "Settings", [], "Settings"],
    ["en", "Version {0}", [], "Version {0}"],
    ["en", "Version {0}", ["0.7.5"], "Version 0.7.5"],
    ["vi", "Settings", [], "Cài đặt"],
    ["vi", "Version {0}", [], "Phiên bản {0}"],
    ["vi", "Version {0}", ["0.7.5"], "Phiên bản 0.7.5"],
    ["vi", "{0}+ bits", [100], "Từ 100 bits"],
    ["vi", "Hands in view: {0}.", [3], "Số bàn tay trong khung hình: 3."],
    ["vi", "Hands in view: {0}.", [0], "Số bàn tay trong khung hình: 0."],
    ["vi", "My own title", [], "My own title"],
    ["vi", "Loading...", [], "Loading..."],
    ["vi", "Loading…", [], "Đang tải…"],
    ["vi", "and your changed voice is playing to the chosen output", [], "and your changed voice is playing to the chosen output"],
    ["vi", " and your changed voice is playing to the chosen output", [], " và giọng đã đổi đang phát ra thiết bị đã chọn"],
    ["vi", ", then ", [], ", rồi "],
    ["en", ", then ", [], ", then "],
    ["vi", "toString", [], "toString"],
    ["vi", "constructor", [], "constructor"],
    ["VI", "Settings", [], "Settings"],
    ["vi-VN", "Settings", [], "Settings"],
    ["en", "{0} and {1}", ["a"], "a and {1}"],
    ["en", "{1} before {0}", ["a", "b"], "b before a"],
    ["en", "{00} leads with zero", ["x"], "x leads with zero"],
    ["en", "{0}{0}", [7], "77"],
    ["en", "value {0}", ["{0}{1}"], "value {0}{1}"],
    ["en", "{0} then {1}", ["{1}", "z"], "{1} then z"],
    ["en", "dollar {0}", ["$& $1 $$"], "dollar $& $1 $$"],
    ["en", "{user} and {text} stay, {0} fills", ["x"], "{user} and {text} stay, x fills"],
    ["en", "{} { 0} {-1} {a}", ["x"], "{} { 0} {-1} {a}"],
    ["en", "{99999999999999999999} huge", ["x"], "{99999999999999999999} huge"],
    ["en", "number {0}", [2.5], "number 2.5"],
  ];
  test.each(cases)("[%s] %j with %j", (lang, text, values, expected) => {
    setLanguage(lang);
    expect(translate(text, ...values)).toBe(expected);
  });

  test("every dictionary key translates to its row in Vietnamese and to itself in English", () => {
    for (const [en, vi] of Object.entries(UI_DICTIONARY)) {
      setLanguage("vi");
      expect(translate(en)).toBe(vi);
      setLanguage("en");
      expect(translate(en)).toBe(en);
    }
  });
});

describe("language", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    setLanguage("en");
  });

  test("starts as en and setLanguage stores any code as given", async () => {
    vi.resetModules();
    const fresh = await import("./i18n");
    expect(fresh.getLanguage()).toBe("en");
    setLanguage("xx");
    expect(getLanguage()).toBe("xx");
  });

  test("setLanguage sets the document's lang attribute when there is a document", () => {
    const root = { lang: "" };
    vi.stubGlobal("document", { documentElement: root });
    setLanguage("vi");
    expect(root.lang).toBe("vi");
  });

  // [stored setting, system language tag, expected]
  const cases: [unknown, string | undefined, string][] = [
    ["en", "vi-VN", "en"],
    ["vi", "en-US", "vi"],
    ["auto", "vi-VN", "vi"],
    ["auto", "VI", "vi"],
    ["auto", "en-US", "en"],
    ["auto", "fr-FR", "en"],
    ["Vi", "vi-VN", "vi"],
    ["Vi", "en-US", "en"],
    ["EN", "vi-VN", "vi"],
    ["vi-VN", "en-GB", "en"],
    [undefined, "vi", "vi"],
    [3, "de", "en"],
    [null, undefined, "en"],
    ["auto", "", "en"],
  ];
  test.each(cases)("resolveLanguage(%j) with system %j gives %s", (setting, tag, expected) => {
    vi.stubGlobal("navigator", tag === undefined ? {} : { language: tag });
    expect(resolveLanguage(setting)).toBe(expected);
  });

  test("LANGUAGE_OPTIONS lists the three choices in order", () => {
    expect(LANGUAGE_OPTIONS.map((o) => [o.value, o.label])).toEqual([
      ["vi", "Tiếng Việt"],
      ["en", "English"],
      ["auto", "System"],
    ]);
  });
});
