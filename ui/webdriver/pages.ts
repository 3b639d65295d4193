// Finding things on the settings page through WebDriver, and axe-core in the real engine.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { By, Key, type WebDriver, type WebElement } from "selenium-webdriver";

export const NAV_VI = ["Bắt đầu", "Nhân vật", "Tự thiết kế", "Khuôn mặt và giọng nói", "Sự kiện trực tiếp", "Điều khiển bằng AI", "Phát sóng", "Cửa hàng", "Tài khoản"];
export const NAV_EN = ["Start here", "Character", "Design your own", "Face and voice", "Live events", "AI control", "Stream", "Store", "Account"];

function literal(text: string): string {
  return text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;
}

export const navButton = (label: string) => By.xpath(`//nav//button[normalize-space(.)=${literal(label)}]`);
export const mainButton = (label: string) => By.xpath(`//main//button[normalize-space(.)=${literal(label)}]`);
export const labelled = (label: string) => By.css(`[aria-label=${JSON.stringify(label)}]`);

/** Waits until `probe` gives a value; the limit only ends a wait that would never succeed. */
export async function until<T>(driver: WebDriver, what: string, probe: () => Promise<T | null | false | undefined>, timeout = 20_000): Promise<T> {
  const deadline = Date.now() + timeout;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      const page = await driver.executeScript<string>(() => document.body.innerText).catch(() => "");
      throw new Error(`timed out waiting for ${what} (last: ${String(last)})\n--- page ---\n${page.slice(0, 3000)}`);
    }
    await driver.sleep(50);
  }
}

export async function navTexts(driver: WebDriver): Promise<string[]> {
  return driver.executeScript<string[]>(() => [...document.querySelectorAll("nav.nav > button")].map((b) => b.textContent ?? ""));
}

export async function currentPage(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>(() => document.querySelector('nav button[aria-current="page"]')?.textContent ?? "");
}

export async function heading(driver: WebDriver): Promise<string> {
  return driver.executeScript<string>(() => document.querySelector("main h1")?.textContent ?? document.querySelector("main")?.textContent ?? "");
}

/** The names on the Character page's cards, in order. */
export async function cardNames(driver: WebDriver): Promise<string[]> {
  return driver.executeScript<string[]>(() => [...document.querySelectorAll(".card .name")].map((n) => n.textContent ?? ""));
}

/** Picks a file in the page's hidden file input, as the file dialog would. */
export async function pickFile(driver: WebDriver, path: string): Promise<void> {
  await driver.executeScript(() => document.querySelector<HTMLInputElement>('input[type="file"]')!.removeAttribute("hidden"));
  await driver.findElement(By.css('input[type="file"]')).sendKeys(path);
  await driver.executeScript(() => document.querySelector<HTMLInputElement>('input[type="file"]')!.setAttribute("hidden", ""));
}

/** A box on the page, in CSS pixels from the top left of the window's page. */
export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where an element is drawn on the page. */
export async function boxOf(driver: WebDriver, element: WebElement): Promise<Box> {
  return driver.executeScript<Box>((e: HTMLElement) => e.getBoundingClientRect().toJSON(), element);
}

/** Chooses an option of a drop-down by its value, as the user does. */
export async function choose(select: WebElement, value: string): Promise<void> {
  await select.findElement(By.css(`option[value=${JSON.stringify(value)}]`)).click();
}

/** Replaces an input's text by typing, one key at a time. */
export async function retype(input: WebElement, text: string): Promise<void> {
  await input.click();
  await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text !== "") await input.sendKeys(text);
}

const AXE = readFileSync(resolve(__dirname, "../node_modules/axe-core/axe.min.js"), "utf8");

/** axe-core's serious and critical violations on the page as it is now: "rule: target". */
export async function seriousViolations(driver: WebDriver): Promise<string[]> {
  if (!(await driver.executeScript<boolean>(() => "axe" in window))) await driver.executeScript(AXE);
  return driver.executeAsyncScript<string[]>(function (done: (v: string[]) => void) {
    const axe = (window as unknown as { axe: { run(c: Document, o: object): Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    axe
      .run(document, { resultTypes: ["violations"] })
      .then((result) =>
        done(result.violations.filter((v) => v.impact === "serious" || v.impact === "critical").flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`))),
      )
      .catch((error: unknown) => done([`axe failed: ${String(error)}`]));
  });
}
