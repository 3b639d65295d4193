// The avatar window between the others, in the real application: the start-up fallback keeps saying
// why it was needed, and a design preview does not outlive the settings window that showed it.
import type { WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { VelloraApp, freePort, missingPrerequisite } from "./app";
import { closeByWindowManager } from "./desktop";
import { navButton, until } from "./pages";

const missing = missingPrerequisite();
const FALLBACK = "That character could not be loaded, so the default one is shown.";

interface Reported {
  character: { id: string } | null;
  error: string | null;
  characters: { id: string }[];
}

/** The avatar window's last report, as the back end keeps it (what get_character answers). */
async function reported(driver: WebDriver): Promise<Reported | null> {
  return driver.executeAsyncScript<Reported | null>(function (done: (state: Reported | null) => void) {
    const ipc = (window as unknown as { __VELLORA_IPC__: { invoke(c: string, a?: object): Promise<Reported | null> } }).__VELLORA_IPC__;
    ipc.invoke("get_state").then(done, () => done(null));
  });
}

describe.skipIf(missing !== null)("the avatar window in the real application", () => {
  let app: VelloraApp;

  beforeAll(async () => {
    const port = await freePort();
    app = await VelloraApp.start({ config: { language: "en", character: "my.gone", live: { mcp: { enabled: false, port } } } });
    await app.switchTo("settings");
  });
  afterAll(async () => {
    await app?.quit();
  });

  test("a character that cannot be loaded: the fallback's message stays after the character list arrives", async () => {
    const { driver } = app;
    // The list of characters comes in the last report of the start-up.
    const state = await until(driver, "the report with the character list", async () => {
      const now = await reported(driver);
      return now && now.characters.length > 0 ? now : null;
    }, 60_000);
    expect(state.character?.id).toBe("vask.miso3d");
    expect(state.error).toBe(`${FALLBACK} Character "my.gone" is not installed.`);
  });

  test("closing the settings window by the window manager while a design preview shows puts the chosen character back", async () => {
    const { driver } = app;
    await driver.executeAsyncScript(function (done: () => void) {
      const ipc = (window as unknown as { __VELLORA_IPC__: { invoke(c: string, a?: object): Promise<unknown> } }).__VELLORA_IPC__;
      void ipc.invoke("set_config", { patch: { character: "vask.kuro" } }).then(done, done);
    });
    await until(driver, "the chosen character shown", async () => (await reported(driver))?.character?.id === "vask.kuro", 30_000);
    await driver.findElement(navButton("Design your own")).click();
    await until(driver, "the preview shown", async () => (await reported(driver))?.character?.id.startsWith("my.") === true, 60_000);

    await app.switchTo("avatar");
    closeByWindowManager(app.programPid(), "settings", app.env);
    await until(driver, "the chosen character back", async () => (await reported(driver))?.character?.id === "vask.kuro");
    expect((await app.windows()).has("settings")).toBe(false);
  });
});
