// The settings window's pages in Chromium: in desktop mode against a stand-in back end (every page
// and state checked with axe-core), and in browser preview.
import { afterAll, beforeAll, expect, test } from "vitest";
import { startHarness, type Harness } from "./harness";
import { calls, openSettings, seriousViolations } from "./settings-page";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const NAV_EN = ["Start here", "Character", "Design your own", "Face and voice", "Live events", "AI control", "Stream", "Store", "Account"];

test("desktop mode: every page and its states pass axe-core; English relabels everything", async () => {
  const { context, page, errors } = await openSettings(h, { stored: { language: "en" } });
  try {
    const nav = page.locator("nav.nav > button");
    await expect.poll(() => nav.allTextContents()).toEqual(NAV_EN);
    await page.getByText("Version 1.1.0 is ready!").waitFor();
    const violations: string[] = [];
    const check = async (where: string) => violations.push(...(await seriousViolations(page)).map((v) => `${where}: ${v}`));

    for (const label of NAV_EN) {
      await nav.getByText(label, { exact: true }).click();
      await expect.poll(() => page.locator('nav button[aria-current="page"]').textContent()).toBe(label);
      await page.locator("main h1, main .note").first().waitFor();
      await check(label);
    }
    // Store: the grid, then a product open with its pictures.
    await nav.getByText("Store", { exact: true }).click();
    await page.locator(".card").first().click();
    await expect.poll(() => page.locator(".shots button").count()).toBe(3);
    await expect.poll(() => page.locator(".big").evaluate((e) => getComputedStyle(e).backgroundImage)).toMatch(/^url\("blob:/);
    await check("store, product");
    // AI control: the connection section with the token shown.
    await nav.getByText("AI control", { exact: true }).click();
    await page.getByRole("button", { name: "Show", exact: true }).click();
    await check("ai, token shown");
    // Account: signed in, then the update offer.
    await nav.getByText("Account", { exact: true }).click();
    await page.getByLabel("Email").fill("me@example.com");
    await page.getByLabel("Password").fill("1234567890");
    await page.locator("main").getByRole("button", { name: "Sign in", exact: true }).click();
    await page.getByText("me@example.com").first().waitFor();
    await page.getByRole("button", { name: "Check for updates" }).click();
    await page.getByText("Version 1.1.0 is available.").waitFor();
    await check("account, signed in, update offered");
    expect(violations).toEqual([]);

    // Vietnamese relabels the navigation and tells the back end for the tray.
    await page.getByLabel("Language").selectOption("vi");
    await expect.poll(() => nav.first().textContent()).toBe("Bắt đầu");
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("vi");
    const languages = (await calls(page)).filter((c) => c.command === "set_ui_language").map((c) => c.args.lang);
    expect(languages).toEqual(["en", "vi"]);
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
});

test("browser preview: the pages that need the desktop app say so", async () => {
  const { context, page, errors } = await openSettings(h, "preview");
  try {
    await page.getByText("Đây là bản xem trước trên trình duyệt.", { exact: false }).waitFor();
    // No character has reported yet: the texts name "your character".
    await page.getByText("Đang hiện Nhân vật của bạn.", { exact: false }).waitFor();
    await page.locator("nav").getByRole("button", { name: "Cửa hàng" }).click();
    await page.getByText("Cửa hàng chỉ có trong ứng dụng máy tính.").waitFor();
    await page.locator("nav").getByRole("button", { name: "Tài khoản" }).click();
    await page.getByText("Tài khoản chỉ dùng được trong ứng dụng máy tính.").waitFor();
    await page.locator("nav").getByRole("button", { name: "Điều khiển bằng AI" }).click();
    await page.locator("main .note.warn").first().waitFor();
    expect(await page.locator("main .section").count()).toBe(2); // no "Connect an assistant"
    // The Stream page writes the preview's settings document.
    await page.locator("nav").getByRole("button", { name: "Phát sóng" }).click();
    await page.getByLabel("Nền").selectOption("green");
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("vask.config") ?? "{}").background)).toBe("green");
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
});

test("each page opens at its top, wherever the page before was scrolled", async () => {
  const { context, page, errors } = await openSettings(h, { stored: { language: "en" } });
  try {
    const main = page.locator("main.page");
    const nav = page.locator("nav.nav > button");
    await nav.getByText("Design your own", { exact: true }).click();
    await page.locator("main h1").getByText("Design your own", { exact: true }).waitFor();
    await main.evaluate((area) => area.scrollTo(0, area.scrollHeight));
    await expect.poll(() => main.evaluate((area) => area.scrollTop)).toBeGreaterThan(0);
    for (const label of ["Stream", "Face and voice"]) {
      await nav.getByText(label, { exact: true }).click();
      const heading = page.locator("main h1").getByText(label, { exact: true });
      await heading.waitFor();
      expect(await main.evaluate((area) => area.scrollTop), `${label} opened scrolled`).toBe(0);
      // Taller than the window: scrolled to its end, so that the next page starts from there.
      expect(await main.evaluate((area) => area.scrollHeight > area.clientHeight), `${label} fits the window`).toBe(true);
      await main.evaluate((area) => area.scrollTo(0, area.scrollHeight));
    }
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
});
