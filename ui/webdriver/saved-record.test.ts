// The Character page of the real application when the saved record cannot be opened at start: its
// key (here the key file, as where no keyring answers) is gone, so the imported characters are
// missing, and the page says so in both languages; with the key back they are listed again. And a
// character list that fails is reported, not taken for an empty one.
import { mkdtempSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { STAGE_FILES } from "../browser/fixtures/stage-package";
import { zipFiles } from "../src/package/__fixtures__/zip-tool";
import { UI_DICTIONARY } from "../src/i18n/dictionary";
import { VelloraApp, freePort, missingPrerequisite, type AppOptions } from "./app";
import { NAV_VI, cardNames, choose, navButton, pickFile, until } from "./pages";

const missing = missingPrerequisite();

const KEPT =
  "Your imported characters and sign-in are kept, but their key cannot be had now (the desktop keyring is locked or not running). They come back when Vellora starts with the keyring available.";

async function notes(driver: WebDriver, kind: "warn" | "bad"): Promise<string[]> {
  return driver.executeScript<string[]>((kind: string) => [...document.querySelectorAll(`main .note.${kind}`)].map((n) => n.textContent ?? ""), kind);
}

describe.skipIf(missing !== null)("the Character page without the saved record's key", () => {
  let folder: string;
  let app: VelloraApp | null = null;
  let root: string | null = null;

  beforeAll(() => {
    folder = mkdtempSync(join(tmpdir(), "vellora-key-"));
  });
  afterAll(async () => {
    await app?.quit();
    if (root) rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    rmSync(folder, { recursive: true, force: true });
  });

  /** Starts the program and shows its Character page once the built-in characters are listed. */
  async function characterPage(options: AppOptions, label = "Character"): Promise<WebDriver> {
    app = await VelloraApp.start(options);
    root = app.root;
    const { driver } = app;
    await app.openSettings();
    await driver.findElement(navButton(label)).click();
    await until(driver, "the built-in characters", async () => (await cardNames(driver)).length >= 6);
    return driver;
  }

  async function quitKeeping(): Promise<void> {
    await app!.quit(true);
    app = null;
  }

  test("the imported characters are said to come back, and do once the key is there; a failed list is reported", async () => {
    const vaskPath = join(folder, "stage.vask");
    writeFileSync(vaskPath, zipFiles(new Map(Object.entries(STAGE_FILES))));
    const port = await freePort();
    let driver = await characterPage({ config: { language: "en", live: { mcp: { enabled: false, port } } } });
    await pickFile(driver, vaskPath);
    await until(driver, "the imported card", async () => (await cardNames(driver)).includes("Stage"), 30_000);
    expect(await notes(driver, "warn")).toEqual([]);
    const data = app!.dataFolder;
    const keys = readdirSync(data).filter((name) => /^account-[0-9a-f]{16}\.key$/.test(name));
    expect(keys).toHaveLength(1);
    await quitKeeping();

    renameSync(join(data, keys[0]), join(folder, keys[0]));
    driver = await characterPage({ root: root! });
    await until(driver, "the note on the missing key", async () => (await notes(driver, "warn")).includes(KEPT));
    expect(await cardNames(driver)).not.toContain("Stage");
    await choose(await driver.findElement(By.css("nav select")), "vi");
    await until(driver, "the note in Vietnamese", async () => (await notes(driver, "warn")).includes(UI_DICTIONARY[KEPT]));

    // The back end refuses the list: the page says so and keeps what it listed.
    await driver.executeScript(() => {
      const fetchBefore = window.fetch.bind(window);
      window.fetch = (input: RequestInfo | URL, init?: RequestInit) =>
        String(input) === "ipc://localhost/list_characters" ? Promise.resolve(new Response("Accounts are not available.", { status: 500 })) : fetchBefore(input, init);
    });
    await driver.findElement(navButton(NAV_VI[0])).click();
    await driver.findElement(navButton(NAV_VI[1])).click();
    await until(driver, "the failed list", async () =>
      (await notes(driver, "bad")).includes(`${UI_DICTIONARY["Could not list characters:"]} ${UI_DICTIONARY["Accounts are not available."]}`),
    );
    expect(await cardNames(driver)).toHaveLength(6);
    await quitKeeping();

    renameSync(join(folder, keys[0]), join(data, keys[0]));
    driver = await characterPage({ root: root! }, NAV_VI[1]);
    await until(driver, "the imported card back", async () => (await cardNames(driver)).includes("Stage"), 30_000);
    expect(await notes(driver, "warn")).toEqual([]);
  });
});
