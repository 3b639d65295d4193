// @vitest-environment jsdom
// Every text the settings window shows passes through translate and is a dictionary key: each page
// is drawn in its states with translate marking what it translated, and whatever is left unmarked
// must be data (names, addresses, numbers) or a word shown as written in every language.
import { act } from "react";
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { buttonNamed, click, edit, render, settle } from "./__fixtures__/render";
import { vrm1 } from "./pages/character/__fixtures__/glb";
import { InlineModelCheckWorker } from "./pages/character/__fixtures__/inline-worker";

// The Character page reads a picked file in a worker, which jsdom has not.
vi.stubGlobal("Worker", InlineModelCheckWorker);

const translated = new Set<string>();
const fake = await vi.hoisted(async () => (await import("./__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("./__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});
vi.mock("../i18n/i18n", async (importOriginal) => {
  const real = await importOriginal<typeof import("../i18n/i18n")>();
  return {
    ...real,
    translate: (text: string, ...values: unknown[]) => {
      translated.add(text);
      return `⟦${real.translate(text, ...values)}⟧`;
    },
  };
});

const { UI_DICTIONARY } = await import("../i18n/dictionary");
const { SettingsShell } = await import("./shell/SettingsShell");
const { NAV_PAGES } = await import("./shell/nav-pages");
const { bootSettings, settingsStore } = await import("./store");
const { EVENTS } = await import("../bridge");
const { initialStatus } = await import("../tracker/records");

const PRODUCTS = [
  { id: "p.fox", kind: "model", title: "Foxy", description: "A quick fox", tags: ["animal", "orange"], format: "3d", gallery: 2, hasPreview: true, featured: true, author: "Ana" },
  { id: "p.cat", kind: "model", title: "Catty", description: "", tags: ["sleepy", "grey"] },
];
const INFO = { url: "http://127.0.0.1:47821/mcp", token: "c".repeat(64), eventUrl: "http://127.0.0.1:47821/event?key=k" };
// The character on stage, with every part the character page shows.
const STATE = {
  character: { id: "vask.kuro", name: "Kuro", author: "", version: "1" },
  params: [],
  palette: [{ key: "fur", label: "Kuro fur", value: "#111111", default: "#222222" }],
  slots: [{ id: "outfit", label: "Outfit", value: "hoodie", variants: [{ id: "hoodie", label: "Hoodie" }, { id: "none", label: "None" }] }],
  expressions: [{ id: "happy", label: "Happy" }],
  motions: [{ id: "wave", label: "Wave" }],
  expression: null,
  error: null,
  characters: [],
};
const CHARACTERS = [
  { id: "vask.kuro", name: "Kuro", source: "builtin", kind: "2d" },
  { id: "vrm.hero-0badf00d", name: "Hero", source: "installed", kind: "3d" },
  { id: "p.fox", name: "Foxy", source: "store", kind: "3d", product: "p.fox" },
  { id: "my.pip", name: "Pip", source: "installed", kind: "3d" },
];
const ACTIVITY = "12:00 TestViewer: !wave test";
const NOTES = "Faster start-up.";
const SERVER_ERROR = "Wrong email or password.";

// Texts shown as written: data of the fixtures, and names that read the same in every language.
const DATA = [
  "Vellora", "Pipa", "Tiếng Việt", "English", "2D", "3D", "✕", "Foxy", "Catty", "A quick fox", "animal", "orange", "sleepy", "grey",
  "Ana", "me@example.com", INFO.url, INFO.token, "•".repeat(24), NOTES, "Kuro", "Claude Code",
  // Character, design and live events pages: names, colours, codes, addresses and examples.
  "Kuro fur", "Hero", "Pip", "VL1.…", "your_channel", "https://www.youtube.com/watch?v=…", ACTIVITY,
  "&kind=follow&user=NAME", "&kind=gift&user=NAME&amount=", "&kind=chat&user=NAME&text=MESSAGE", "&kind=subscribe&user=NAME",
  "Streamer.bot", "TikFinity", "Social Stream Ninja",
  // The speed's unit sign, and motion labels, which the character page shows as the character names them.
  "×", "Wave", "Twitch", "YouTube", "{user}", "{text}", "{amount}",
];
// Data that a widget passes through translate, as it does with every plain text.
const INSTALL_ERROR = "The update could not be installed: bad signature";
// "60 fps" reads the same in both languages, so the dictionary has no row for it; device names are
// the devices' own. The starter rules' motions, which Kuro does not have, are shown by their ids.
const TRANSLATED_DATA = new Set([NOTES, SERVER_ERROR, INSTALL_ERROR, "60 fps", "Speakers", "Virtual Cable", "cheer", "jump"]);

function leftover(text: string): string {
  // Innermost first: a translated text may hold another as a value.
  let rest = text;
  for (let inner = rest.replace(/⟦[^⟦⟧]*⟧/g, ""); inner !== rest; inner = rest.replace(/⟦[^⟦⟧]*⟧/g, "")) rest = inner;
  for (const data of [...DATA].sort((a, b) => b.length - a.length)) rest = rest.split(data).join("");
  return rest.replace(/[\s\d.,:;·•%×()"“”'’+-]/gu, "");
}

// Drawing every page takes seconds on a loaded machine.
const PAGES_TIMEOUT_MS = 60_000;

const untranslated = new Set<string>();
function scan(where: string): void {
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (leftover(node.textContent ?? "") !== "") untranslated.add(`${where}: ${JSON.stringify(node.textContent)}`);
  }
  for (const element of document.body.querySelectorAll("*")) {
    for (const name of ["aria-label", "title", "placeholder", "alt"]) {
      const value = element.getAttribute(name);
      if (value && leftover(value) !== "") untranslated.add(`${where}: ${name}=${JSON.stringify(value)}`);
    }
  }
}

async function pickFile(name: string, bytes: Uint8Array): Promise<void> {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
  Object.defineProperty(input, "files", { configurable: true, value: [{ name, arrayBuffer: async () => bytes.slice().buffer }] });
  await act(async () => input.dispatchEvent(new Event("change", { bubbles: true })));
  await settle();
}

async function choose(select: HTMLSelectElement, value: string): Promise<void> {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await settle();
}

async function show(page: string): Promise<void> {
  await act(async () => settingsStore.getState().go(page));
  await settle();
}

describe("visible texts", () => {
  beforeAll(async () => {
    fake.stored = { language: "vi", live: { mcp: { enabled: true, port: 47821 } } };
    fake.answers.set("get_state", () => STATE);
    fake.answers.set("list_characters", () => CHARACTERS);
    fake.answers.set("read_character", () => new Uint8Array(4));
    fake.answers.set("import_character", () => null);
    fake.answers.set("trigger_event", () => null);
    fake.answers.set("set_ui_language", () => null);
    fake.answers.set("update_check", () => ({ current: "1.0.0", available: true, version: "1.1.0", notes: NOTES, manual: false }));
    fake.answers.set("update_install", () => Promise.reject(INSTALL_ERROR));
    fake.answers.set("store_list", () => ({ products: PRODUCTS }));
    fake.answers.set("store_preview", () => new ArrayBuffer(8));
    fake.answers.set("store_gallery", () => new ArrayBuffer(8));
    fake.answers.set("get_mcp_info", () => INFO);
    fake.answers.set("get_live_status", () => ({
      twitch: { state: "error", error: null },
      youtube: { state: "connecting", error: null },
      mcp: { state: "error", error: null },
      activity: [ACTIVITY],
    }));
    fake.answers.set("account_login", () => Promise.reject(SERVER_ERROR));
    fake.answers.set("account_logout", () => ({ signedIn: false, email: "", device: "test" }));
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async () => {} } });
    URL.createObjectURL = () => "blob:picture";
    URL.revokeObjectURL = () => {};
    Element.prototype.scrollIntoView = () => {};
    // One English voice without a URI, as WebKitGTK's Flite offers: the speech note shows in Vietnamese.
    Object.defineProperty(globalThis, "speechSynthesis", {
      configurable: true,
      value: { getVoices: () => [{ voiceURI: "", name: "kal", lang: "en-US" }], addEventListener() {}, removeEventListener() {} },
    });
    await render(<SettingsShell />);
    await act(() => bootSettings());
    await settle();
  });
  afterAll(() => {
    document.body.innerHTML = "";
  });

  test("every page in each of its states", async () => {
    for (const { id } of NAV_PAGES) {
      await show(id);
      scan(id);
    }
    // States reached by using the pages.
    await show("store");
    await click(document.querySelector(".card"));
    scan("store, a product open");
    await edit(document.querySelector('input[type="text"]'), "zebra");
    scan("store, nothing found");
    await show("ai");
    await click(buttonNamed(document.body, "⟦Hiện⟧"));
    await click(buttonNamed(document.body, "⟦Sao chép⟧"));
    scan("ai, token shown and copied");
    await show("account");
    await edit(document.querySelector('input[type="email"]'), "me@example.com");
    await edit(document.querySelector('input[type="password"]'), "secret");
    await click(document.querySelector(".btn.primary"));
    scan("account, sign-in refused");
    await click(buttonNamed(document.body, "⟦Kiểm tra cập nhật⟧"));
    await click(buttonNamed(document.body, "⟦Cài đặt và khởi động lại⟧"));
    scan("account, install failed");
    await act(async () => settingsStore.getState().setAccount({ signedIn: true, email: "me@example.com", device: "test" }));
    await click(buttonNamed(document.body, "⟦Đăng xuất⟧"));
    scan("account, signed out");
    await show("start");
    await click(buttonNamed(document.body, "⟦Cài đặt và khởi động lại⟧"));
    scan("start, install failed");
    // What the back end offers on this system: an update installed by hand.
    fake.answers.set("update_check", () => ({ current: "1.0.0", available: true, version: "1.1.0", notes: null, manual: true }));
    fake.answers.set("update_open_page", () => null);
    await show("account");
    await show("start");
    await click(buttonNamed(document.body, "⟦Mở trang tải xuống⟧"));
    scan("start, manual update");
    await act(async () => settingsStore.getState().setAccount({ signedIn: false, email: "", device: "test" }));

    // Character: a saved record waiting for its key and a failed list; an import refused, then a
    // model for personal use only.
    await act(async () => settingsStore.getState().setAccount({ signedIn: false, email: "", device: "test", awaitingKey: true, waitingForKeyring: true }));
    fake.answers.set("list_characters", () => Promise.reject("Accounts are not available."));
    await show("character");
    scan("character, key awaited, list failed");
    fake.answers.set("list_characters", () => CHARACTERS);
    await show("start");
    await show("character");
    await pickFile("broken.vask", new TextEncoder().encode("PK nothing"));
    scan("character, import refused");
    await pickFile("Hero.vrm", vrm1({ commercialUsage: "personalNonProfit" }));
    scan("character, licence warning");
    // Live events: the editor through every trigger kind and action type.
    await show("live");
    await click(buttonNamed(document.body, "⟦Thêm quy tắc⟧"));
    const trigger = document.querySelector<HTMLSelectElement>('select[aria-label="⟦Điều kiện kích hoạt⟧"]')!;
    for (const option of [...trigger.options].map((o) => o.value)) {
      await choose(trigger, option);
      scan(`live, trigger ${option}`);
    }
    await click(buttonNamed(document.body, "⟦Thêm hành động⟧"));
    await click(buttonNamed(document.body, "⟦Thêm hành động⟧"));
    const actions = document.querySelectorAll<HTMLSelectElement>('select[aria-label="⟦Hành động⟧"]');
    await choose(actions[1], "expression");
    await choose(actions[2], "say");
    scan("live, every action");
    await click(buttonNamed(document.body, "⟦Lưu quy tắc⟧"));
    scan("live, rule saved");
    // Design: an old design opened, a code refused, a copy.
    await show("design");
    await click(buttonNamed(document.body, "⟦Sửa⟧"));
    await edit(document.querySelector('input[placeholder="VL1.…"]'), "nonsense");
    await click(buttonNamed(document.body, "⟦Áp dụng⟧"));
    await click(buttonNamed(document.body, "⟦Sao chép⟧"));
    scan("design, messages");

    expect([...untranslated]).toEqual([]);
    const unknown = [...translated].filter((text) => !Object.hasOwn(UI_DICTIONARY, text) && !TRANSLATED_DATA.has(text));
    expect(unknown).toEqual([]);
  }, PAGES_TIMEOUT_MS);

  test("the Face and voice page in each of its states", async () => {
    const status = (changes: object) => ({ ...initialStatus(), ...changes });
    const toggle = (label: string) => click(document.querySelector(`button[role=switch][aria-label="⟦${label}⟧"]`));
    await show("tracking");
    scan("tracking, no devices");
    await toggle("Theo dõi khuôn mặt tôi");
    await toggle("Dùng micro của tôi");
    await toggle("Đổi giọng tôi");
    scan("tracking, starting");
    await act(async () => fake.deliver(EVENTS.trackerStatus, status({ camera: "on", face: true, fps: 30, hands: 1, mic: "on", voice: true })));
    scan("tracking, face and voice");
    await act(async () => fake.deliver(EVENTS.trackerStatus, status({ camera: "on", mic: "error", micError: "Could not use the chosen output: This system plays the changed voice on the default output only." })));
    scan("tracking, no face, output refused");
    await act(async () => fake.deliver(EVENTS.trackerStatus, status({ camera: "error", cameraError: "No such device is connected." })));
    await click(document.querySelector('[data-test="camera-preview"]'));
    await click(document.querySelector('[data-test="mic-test"]'));
    await act(async () => settingsStore.getState().patch({ tracking: { ...settingsStore.getState().config.tracking, voicePreset: "custom" } }));
    scan("tracking, camera failed, preview and test failed, custom pitch");

    // An engine that can send the voice to a chosen output: every note about the virtual cable.
    let devices: { kind: string; deviceId: string; label: string }[] = [];
    const media = Object.assign(new EventTarget(), { enumerateDevices: async () => devices, getUserMedia: async () => ({ getTracks: () => [] }) });
    Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: media });
    vi.stubGlobal("AudioContext", class { setSinkId() {} });
    const devicesChanged = async (next: typeof devices) => {
      devices = next;
      await act(async () => media.dispatchEvent(new Event("devicechange")));
      await settle();
    };
    await show("start");
    await show("tracking");
    scan("tracking, sound devices unchecked");
    const speakers = { kind: "audiooutput", deviceId: "speakers", label: "Speakers" };
    await devicesChanged([speakers]);
    scan("tracking, no cable");
    await devicesChanged([speakers, { kind: "audiooutput", deviceId: "cable", label: "Virtual Cable" }]);
    scan("tracking, cable chosen");
    const output = document.querySelector<HTMLSelectElement>('select[aria-label="⟦Thiết bị phát giọng⟧"]')!;
    await act(async () => {
      output.value = "speakers";
      output.dispatchEvent(new Event("change", { bubbles: true }));
    });
    scan("tracking, cable found");
    vi.unstubAllGlobals();

    expect([...untranslated]).toEqual([]);
    const unknown = [...translated].filter((text) => !Object.hasOwn(UI_DICTIONARY, text) && !TRANSLATED_DATA.has(text));
    expect(unknown).toEqual([]);
  }, PAGES_TIMEOUT_MS);
});
