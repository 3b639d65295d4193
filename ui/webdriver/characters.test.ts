// The character and design pages of the real application, fresh data folder: a kit-made VRM and a
// package imported through the file picker, selected, dressed, recoloured and removed; a design
// previewed, saved, reopened, shared as a code and applied again; axe-core on both pages.
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { STAGE_FILES } from "../browser/fixtures/stage-package";
import { DEFAULT_DESIGN, normalizeDesign } from "../src/design-build";
import { buildDesign } from "../src/design-build/kit";
import { COSTLY_PICTURES, onePicturePackage } from "../src/package/__fixtures__/hostile";
import { zipFiles } from "../src/package/__fixtures__/zip-tool";
import { VelloraApp, freePort, missingPrerequisite, shareOfPixels } from "./app";
import { readClipboard } from "./desktop";
import { cardNames, labelled, mainButton, navButton, pickFile, retype, seriousViolations, until } from "./pages";

const missing = missingPrerequisite();

interface Looks {
  looks?: Record<string, { colors: Record<string, string>; slots: Record<string, string> }>;
  character?: string;
}

interface Reported {
  character?: { id?: string; name?: string };
  palette?: { key: string; value: string }[];
}

/** The avatar window's last state report, as the back end keeps it. */
async function reportedState(driver: WebDriver): Promise<Reported | null> {
  return driver.executeAsyncScript<Reported | null>(function (done: (state: Reported | null) => void) {
    const ipc = (window as unknown as { __VELLORA_IPC__: { invoke(c: string): Promise<Reported | null> } }).__VELLORA_IPC__;
    ipc.invoke("get_state").then(
      (state) => done(state),
      () => done(null),
    );
  });
}

/** The id of the character the avatar window last reported. */
async function shownCharacter(driver: WebDriver): Promise<string | null> {
  return (await reportedState(driver))?.character?.id ?? null;
}

/** The name of the character the avatar window last reported. */
async function shownName(driver: WebDriver): Promise<string | null> {
  return (await reportedState(driver))?.character?.name ?? null;
}

/** The fur colour of the character the avatar window last reported. */
async function shownFur(driver: WebDriver): Promise<string | null> {
  return (await reportedState(driver))?.palette?.find((entry) => entry.key === "fur")?.value ?? null;
}

/** The share of the avatar window's pixels that are plainly green. */
async function greenInAvatarWindow(app: VelloraApp): Promise<number> {
  await app.switchTo("avatar");
  const png = await app.screenshot();
  await app.switchTo("settings");
  return shareOfPixels(png, (r, g, b) => g > 100 && g > r + 50 && g > b + 50);
}

/** The meta line ("2D Imported") of the card with that name, or null when there is none. */
async function cardMeta(driver: WebDriver, name: string): Promise<string | null> {
  return driver.executeScript<string | null>(
    (name: string) => [...document.querySelectorAll(".card")].find((card) => card.querySelector(".name")?.textContent === name)?.querySelector(".meta")?.textContent ?? null,
    name,
  );
}

/** Sets a colour input's value the way the colour picker does (WebDriver cannot drive the picker). */
async function pickColour(driver: WebDriver, label: string, colour: string): Promise<void> {
  await driver.executeScript(
    (label: string, colour: string) => {
      const input = document.querySelector<HTMLInputElement>(`input[type="color"][aria-label="${label}"]`)!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, colour);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    },
    label,
    colour,
  );
}

describe.skipIf(missing !== null)("character and design pages in the real application", () => {
  let app: VelloraApp;
  let folder: string;
  let vrmPath: string;
  let vaskPath: string;
  /** A package under the built-in id "vask.bolt" with its own name, by name. */
  const boltMods = new Map<string, string>();

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-import-"));
    const kitMade = buildDesign(normalizeDesign({ ...DEFAULT_DESIGN, name: "Kit Fox", ears: "bear" }), "My character");
    vrmPath = join(folder, "kit-fox.vrm");
    writeFileSync(vrmPath, kitMade.bytes);
    vaskPath = join(folder, "stage.vask");
    writeFileSync(vaskPath, zipFiles(new Map(Object.entries(STAGE_FILES))));
    for (const [name, version] of [["Bolt MOD", "1.0.0"], ["Bolt MOD 2", "2.0.0"]]) {
      const manifest = JSON.stringify({ formatVersion: 1, id: "vask.bolt", name, author: "Tests", version });
      const path = join(folder, `${name.replace(/ /g, "-")}.vask`);
      writeFileSync(path, zipFiles(new Map(Object.entries({ ...STAGE_FILES, "manifest.json": manifest }))));
      boltMods.set(name, path);
    }
    const port = await freePort();
    app = await VelloraApp.start({ config: { language: "en", live: { mcp: { enabled: false, port } } } });
    await app.openSettings();
  });
  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  test("import a kit-made VRM and a package; select, dress, recolour, remove", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Character")).click();
    await until(driver, "the six built-in characters", async () => (await cardNames(driver)).length === 6, 20_000);

    await pickFile(driver, vrmPath);
    const vrm = await app.waitConfig((c) => typeof c.character === "string" && c.character.startsWith("vrm.kit-fox-"), "the imported VRM selected", 30_000);
    const vrmId = String(vrm.character);
    expect(existsSync(join(app.dataFolder, "characters", `${vrmId}.vask`))).toBe(true);
    await until(driver, "the VRM on the avatar", async () => (await shownCharacter(driver)) === vrmId, 60_000);

    await pickFile(driver, vaskPath);
    await app.waitConfig((c) => c.character === "test.stage", "the imported package selected", 30_000);
    await until(driver, "the package on the avatar", async () => (await shownCharacter(driver)) === "test.stage", 30_000);
    expect(await cardNames(driver)).toEqual(expect.arrayContaining(["Kit Fox", "Stage"]));
    expect(await cardNames(driver)).toHaveLength(8);

    // Dress and recolour: the stage applies them and stores the look.
    await until(driver, "the outfit row", async () => (await driver.findElements(By.xpath("//section[h2='Outfit']//button[normalize-space(.)='None']"))).length === 1, 20_000);
    await driver.findElement(By.xpath("//section[h2='Outfit']//button[normalize-space(.)='None']")).click();
    await pickColour(driver, "Skin", "#123456");
    const looked = (await app.waitConfig(
      (c) => (c as Looks).looks?.["test.stage"]?.slots.outfit === "none" && (c as Looks).looks?.["test.stage"]?.colors.skin === "#123456",
      "the look stored",
      20_000,
    )) as Looks;
    expect(looked.looks?.["test.stage"]).toEqual({ colors: { skin: "#123456" }, slots: { outfit: "none" } });
    await until(driver, "the outfit shown pressed", async () =>
      (await driver.findElement(By.xpath("//section[h2='Outfit']//button[normalize-space(.)='None']")).getAttribute("aria-pressed")) === "true",
    );
    const violations = (await seriousViolations(driver)).map((v) => `character: ${v}`);
    expect(violations).toEqual([]);

    // Select the VRM again, then remove it: the default character takes its place.
    await driver.findElement(By.xpath("//button[contains(@class,'card')][.//span[@class='name' and .='Kit Fox']]")).click();
    await app.waitConfig((c) => c.character === vrmId, "the VRM selected again");
    await driver.findElement(mainButton("Remove this one")).click();
    await app.waitConfig((c) => c.character === "vask.miso3d", "the default character");
    await until(driver, "the card gone", async () => !(await cardNames(driver)).includes("Kit Fox"));
    expect(existsSync(join(app.dataFolder, "characters", `${vrmId}.vask`))).toBe(false);
  });

  test("design a character, save it, reopen it, share a code and apply it", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Design your own")).click();
    await driver.findElement(By.xpath("//section[h2='Shape']//button[normalize-space(.)='Cat']")).click();
    await retype(await driver.findElement(labelled("Name")), "Pip Fox");
    await until(driver, "the preview on the avatar", async () => (await shownCharacter(driver)) === "my.pip-fox", 60_000);
    // The avatar window draws the preview: green fur turns a clear part of its pixels green.
    const before = await greenInAvatarWindow(app);
    await pickColour(driver, "Fur", "#10c020");
    await until(driver, "the green preview on the avatar", async () => (await shownFur(driver)) === "#10c020", 60_000);
    const after = await greenInAvatarWindow(app);
    expect(after, `green share ${before} before, ${after} after`).toBeGreaterThan(Math.max(0.01, 10 * before));
    await driver.findElement(mainButton("Save character")).click();
    await app.waitConfig((c) => c.character === "my.pip-fox", "the design selected", 60_000);
    await until(driver, "the saved note", async () => (await driver.findElements(By.xpath("//div[contains(@class,'note') and .='Saved. It is now the character on screen.']"))).length === 1, 30_000);
    expect(existsSync(join(app.dataFolder, "characters", "my.pip-fox.vask"))).toBe(true);
    expect(await driver.findElement(mainButton("Save changes")).isDisplayed()).toBe(true);

    // Leaving and coming back keeps the working design; Edit reopens the saved one from its file.
    await driver.findElement(navButton("Character")).click();
    await driver.findElement(navButton("Design your own")).click();
    await until(driver, "the working design kept", async () => (await driver.findElement(labelled("Name")).getAttribute("value")) === "Pip Fox");
    await driver.findElement(By.xpath("//section[h2='Start from']//button[normalize-space(.)='Rabbit']")).click();
    await driver.findElement(By.xpath("//section[h2='Your designs']//button[normalize-space(.)='Edit']")).click();
    await until(driver, "the design reopened", async () =>
      (await driver.findElement(By.xpath("//section[h2='Shape']//button[normalize-space(.)='Cat']")).getAttribute("aria-pressed")) === "true",
    );
    expect(await driver.findElement(By.xpath("//section[h2='Your designs']//div[contains(@class,'note ok')]")).getText()).toMatch(/^“Pip Fox” is open\./);

    // Share: copy the code, start over, and apply the code again.
    await driver.findElement(By.xpath("//section[h2='Share a design']//button[normalize-space(.)='Copy']")).click();
    await until(driver, "the copy confirmed", async () => (await driver.findElements(By.xpath("//section[h2='Share a design']//div[contains(@class,'note ok')]"))).length === 1);
    const code = readClipboard(app.env);
    expect(code).toBe(await driver.findElement(labelled("This design's code")).getAttribute("value"));
    expect(code.startsWith("VL1.")).toBe(true);
    await driver.findElement(By.xpath("//section[h2='Colours']//button[normalize-space(.)='Start over']")).click();
    await retype(await driver.findElement(labelled("Name")), "Other");
    await retype(await driver.findElement(labelled("Use a code")), code);
    await driver.findElement(mainButton("Apply")).click();
    await until(driver, "the code applied", async () => (await driver.findElement(labelled("Name")).getAttribute("value")) === "Pip Fox");
    await until(driver, "the shape from the code", async () =>
      (await driver.findElement(By.xpath("//section[h2='Shape']//button[normalize-space(.)='Cat']")).getAttribute("aria-pressed")) === "true",
    );
    const violations = (await seriousViolations(driver)).map((v) => `design: ${v}`);
    expect(violations).toEqual([]);

    // Leaving the page puts the saved character back on the avatar.
    await driver.findElement(navButton("Live events")).click();
    await until(driver, "the saved character back", async () => (await shownCharacter(driver)) === "my.pip-fox", 60_000);
  });

  test("a package under a built-in id is listed as the user's; a new version reaches the stage; removing it brings the built-in back", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Character")).click();
    await until(driver, "the built-in Bolt", async () => (await cardMeta(driver, "Bolt")) === "2D Included", 20_000);
    const cards = (await cardNames(driver)).length;

    await pickFile(driver, boltMods.get("Bolt MOD")!);
    await app.waitConfig((c) => c.character === "vask.bolt", "the imported Bolt selected", 30_000);
    await until(driver, "the imported card in the built-in's place", async () => (await cardMeta(driver, "Bolt MOD")) === "2D Imported", 20_000);
    expect(await cardNames(driver)).not.toContain("Bolt");
    expect(await cardNames(driver)).toHaveLength(cards);
    await until(driver, "the imported Bolt on the avatar", async () => (await shownName(driver)) === "Bolt MOD", 30_000);
    expect(await driver.findElements(mainButton("Remove this one"))).toHaveLength(1);

    // The chosen character imported again: the same id, so only a reload shows the new version.
    await pickFile(driver, boltMods.get("Bolt MOD 2")!);
    await until(driver, "the new version listed", async () => (await cardMeta(driver, "Bolt MOD 2")) === "2D Imported", 20_000);
    await until(driver, "the new version on the avatar", async () => (await shownName(driver)) === "Bolt MOD 2", 30_000);

    await driver.findElement(mainButton("Remove this one")).click();
    await until(driver, "the built-in card back", async () => (await cardMeta(driver, "Bolt")) === "2D Included");
    expect(await cardNames(driver)).not.toContain("Bolt MOD 2");
    await until(driver, "the built-in Bolt on the avatar", async () => (await shownName(driver)) === "Bolt", 30_000);
    expect(app.readConfig().character).toBe("vask.bolt");
    expect(existsSync(join(app.dataFolder, "characters", "vask.bolt.vask"))).toBe(false);
  });

  test("a package whose picture the painter refuses is not imported, and the page says why", async () => {
    const { driver } = app;
    const [, path, make] = COSTLY_PICTURES[0]; // turbulence: no end to its drawing
    const costly = join(folder, "costly.vask");
    writeFileSync(costly, onePicturePackage("test.costly", path, make()));
    await driver.findElement(navButton("Character")).click();
    await until(driver, "the built-in characters", async () => (await cardNames(driver)).length >= 6, 20_000);
    const cards = await cardNames(driver);
    const chosen = app.readConfig().character;

    await pickFile(driver, costly);
    const refusal = "Character package is invalid:\nparts/x.svg takes too long to draw";
    await until(driver, "the refusal shown", async () =>
      driver.executeScript<boolean>((text: string) => [...document.querySelectorAll("main .note.bad")].some((n) => n.textContent === text), refusal),
    60_000);
    expect(await cardNames(driver)).toEqual(cards);
    expect(app.readConfig().character).toBe(chosen);
    expect(existsSync(join(app.dataFolder, "characters", "test.costly.vask"))).toBe(false);
  });
});
