// The character, design and live events pages in Chromium against the stand-in back end: real file
// picking and imports with their headers, the design preview, rules at their limits, and axe-core
// on every state.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { files, json } from "../src/package/__fixtures__/documents";
import { zipFiles } from "../src/package/__fixtures__/zip-tool";
import { startHarness, type Harness } from "./harness";
import { calls, emits, openSettings, seriousViolations } from "./settings-page";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const STATE = {
  character: { id: "vask.kuro", name: "Kuro", author: "", version: "1" },
  params: [],
  palette: [
    { key: "fur", label: "Fur", value: "#333333", default: "#333333" },
    { key: "eyes", label: "Eyes", value: "#00ff00", default: "#ffcc00" },
  ],
  slots: [{ id: "outfit", label: "Outfit", value: "hoodie", variants: [{ id: "hoodie", label: "Hoodie" }, { id: "none", label: "None" }] }],
  expressions: [{ id: "happy", label: "Happy" }],
  motions: [{ id: "wave", label: "Wave" }],
  expression: null,
  error: null,
  characters: [],
};
const LIVE_STATUS = {
  twitch: { state: "error", error: null },
  youtube: { state: "connected", error: null },
  mcp: { state: "connected", error: null, port: 47821 },
  activity: ["12:00 TestViewer: !wave test", "12:01 Raid from TestStreamer"],
};

async function violationsOf(page: Page, where: string, into: string[]): Promise<void> {
  into.push(...(await seriousViolations(page)).map((v) => `${where}: ${v}`));
}

async function go(page: Page, label: string): Promise<void> {
  await page.locator("nav.nav > button").getByText(label, { exact: true }).click();
  await page.locator("main h1").getByText(label === "Design your own" ? "Design your own" : label, { exact: true }).waitFor();
}

test("character page: six built-ins, a kit-made VRM and a package imported with their headers, selected, removed", async () => {
  const vrm = Buffer.from(await (await fetch(`${h.baseUrl}/characters/vask.mochi.vrm`)).arrayBuffer());
  const vask = Buffer.from(zipFiles(files()));
  const { context, page, errors } = await openSettings(h, { stored: { language: "en", character: "vask.kuro" }, state: STATE });
  try {
    const violations: string[] = [];
    await go(page, "Character");
    await expect.poll(() => page.locator(".card .name").allTextContents()).toEqual(["Miso", "Bolt", "Kuro", "Miso 3D", "Mochi", "Sumi"]);
    await violationsOf(page, "character", violations);

    const picker = page.locator('input[type="file"]');
    await picker.setInputFiles({ name: "Mochi.vrm", mimeType: "model/gltf-binary", buffer: vrm });
    await expect.poll(() => page.locator('.card[aria-pressed="true"] .name').textContent()).toBe("Mochi");
    await picker.setInputFiles({ name: "cat.vask", mimeType: "application/zip", buffer: vask });
    await expect.poll(() => page.locator('.card[aria-pressed="true"] .name').textContent()).toBe("Test Cat");
    const imports = (await calls(page)).filter((c) => c.command === "import_character");
    expect(imports.map((c) => [c.headers?.["x-vask-name"], c.args.bytes])).toEqual([
      ["Mochi", vrm.length],
      ["Test%20Cat", vask.length],
    ]);
    expect(imports[0].headers?.["x-vask-id"]).toMatch(/^vrm\.mochi-[0-9a-f]{8}$/);
    expect(imports[1].headers?.["x-vask-id"]).toBe("test.cat");
    expect(await page.locator(".card").count()).toBe(8);

    // Look: one command per choice; the colour after the user pauses.
    await page.locator("main").getByRole("button", { name: "None", exact: true }).click();
    await page.locator("main").getByRole("button", { name: "Reset", exact: true }).click();
    await page.getByLabel("Eyes", { exact: true }).fill("#123456");
    await expect
      .poll(async () => (await emits(page)).filter((e) => e.event === "vask://command").map((e) => e.payload))
      .toEqual([
        { type: "slot", slot: "outfit", variant: "none" },
        { type: "color", key: "eyes", value: null },
        { type: "color", key: "eyes", value: "#123456" },
      ]);
    await violationsOf(page, "character, imported", violations);

    await page.getByRole("button", { name: "Remove this one" }).click();
    await expect.poll(() => page.locator(".card").count()).toBe(7);
    expect((await calls(page)).filter((c) => c.command === "set_config").map((c) => (c.args.patch as { character?: string }).character)).toEqual([
      expect.stringMatching(/^vrm\.mochi-/),
      "test.cat",
      "vask.miso3d",
    ]);
    await picker.setInputFiles({ name: "notes.vrm", mimeType: "text/plain", buffer: Buffer.from("glTF, but nothing more") });
    await page.locator(".note.bad").getByText("That file is not a VRM character.", { exact: false }).waitFor();
    await violationsOf(page, "character, import refused", violations);
    // A package with five faults in its manifest: the reasons show one per line.
    const broken = files();
    broken.set("manifest.json", json({ formatVersion: 2, id: 1, name: 2, author: 3, version: 4 }));
    await picker.setInputFiles({ name: "broken.vask", mimeType: "application/zip", buffer: Buffer.from(zipFiles(broken)) });
    const refusal = page.locator(".note.bad").filter({ hasText: "Character package is invalid:" });
    await refusal.waitFor();
    const lines = (await refusal.innerText()).split("\n");
    expect(lines[0]).toBe("Character package is invalid:");
    expect(lines.slice(1)).toHaveLength(5);
    for (const line of lines.slice(1)) expect(line).toMatch(/^manifest\.json: (formatVersion|id|name|author|version): /);
    expect(violations).toEqual([]);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
});

test("design and live events pages: preview after a slider change, rules at their limits, axe-core in every state", async () => {
  const { context, page, errors } = await openSettings(h, { stored: { language: "en" }, state: STATE, liveStatus: LIVE_STATUS });
  try {
    const violations: string[] = [];
    await go(page, "Design your own");
    const designs = async () => (await emits(page)).filter((e) => (e.payload as { type?: string }).type === "design").map((e) => e.payload as { spec: { shape: { head: number } } });
    await expect.poll(async () => (await designs()).length).toBe(1);
    const head = page.getByLabel("Head", { exact: true });
    await head.focus();
    await head.press("ArrowRight");
    await expect.poll(async () => (await designs()).at(-1)?.spec.shape.head).toBe(1.01);
    await page.getByLabel("Name", { exact: true }).fill("Pip");
    await page.locator("main").getByRole("button", { name: "Apply" }).isDisabled();
    await page.getByLabel("Use a code", { exact: true }).fill("VL1.broken");
    await page.locator("main").getByRole("button", { name: "Apply" }).click();
    await page.locator(".note.bad").waitFor();
    await violationsOf(page, "design", violations);

    await go(page, "Live events");
    await page.locator(".activity > div").first().waitFor();
    expect(await page.locator(".activity > div").allTextContents()).toEqual(["12:01 Raid from TestStreamer", "12:00 TestViewer: !wave test"]);
    expect(await page.locator("input.code").count()).toBe(0); // events from other programs are off
    await violationsOf(page, "live", violations);
    await page.getByRole("button", { name: "Add a rule" }).click();
    for (let i = 1; i < 8; i++) await page.getByRole("button", { name: "Add action" }).click();
    await expect.poll(() => page.getByRole("button", { name: "Add action" }).isDisabled()).toBe(true);
    await page.getByLabel("Trigger", { exact: true }).selectOption("cheer");
    await page.getByLabel("Minimum amount").fill("0");
    await page.getByLabel("Cooldown in seconds").fill("100000");
    await page.getByLabel("Rule name").focus();
    expect(await page.getByLabel("Minimum amount").inputValue()).toBe("1");
    expect(await page.getByLabel("Cooldown in seconds").inputValue()).toBe("86400");
    await violationsOf(page, "live, rule editor", violations);
    await page.getByRole("button", { name: "Save rule" }).click();
    await page.getByRole("cell", { name: "1+ bits · every 86400 s at most" }).waitFor();
    const saved = (await calls(page)).filter((c) => c.command === "set_config").at(-1)!.args.patch as { rules: { actions: unknown[] }[] };
    expect(saved.rules).toHaveLength(5);
    expect(saved.rules[4].actions).toHaveLength(8);
    await page.getByRole("row", { name: /1\+ bits/ }).getByRole("button", { name: "Test" }).click();
    await expect
      .poll(async () => (await calls(page)).filter((c) => c.command === "trigger_event").map((c) => c.args.event))
      .toEqual([{ kind: "cheer", user: "TestViewer", amount: 1, text: "nice" }]);
    expect(violations).toEqual([]);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
});

test("browser preview: the pages edit what they can and say what needs the desktop app", async () => {
  const { context, page, errors } = await openSettings(h, "preview");
  try {
    await page.locator("nav").getByRole("button", { name: "Nhân vật" }).click();
    await expect.poll(() => page.locator(".card").count()).toBe(6);
    expect(await page.getByRole("button", { name: "Nhập tệp…" }).isDisabled()).toBe(true);
    await page.locator(".card").nth(2).click();
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("vask.config") ?? "{}").character)).toBe("vask.kuro");

    await page.locator("nav").getByRole("button", { name: "Tự thiết kế" }).click();
    await page.getByLabel("Tên", { exact: true }).fill("Pip");
    expect(await page.getByRole("button", { name: "Lưu nhân vật" }).isDisabled()).toBe(true);
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("vask.design") ?? "{}").name)).toBe("Pip");

    await page.locator("nav").getByRole("button", { name: "Sự kiện trực tiếp" }).click();
    await page.getByText("Kết nối và quy tắc chỉ chạy trong ứng dụng máy tính", { exact: false }).waitFor();
    await page.getByLabel("Kênh Twitch").fill("preview_chan");
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("vask.config") ?? "{}").live?.twitch?.channel)).toBe("preview_chan");
    expect(await page.getByRole("button", { name: "Thử" }).first().isDisabled()).toBe(true);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
});
