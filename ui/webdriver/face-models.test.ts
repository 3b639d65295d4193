// Face tracking without a rebuild, in the real application with WebKit's mock camera: with no model
// bundle anywhere the camera's note says where to put one; a bundle put in the data folder is the one
// MediaPipe opens once the camera is switched on again. The stand-ins are ZIP archives holding none
// of a real bundle's files, so MediaPipe's own complaint about them shows they were read.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { homedir } from "node:os";
import { join, resolve } from "node:path";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { zipFiles } from "../src/package/__fixtures__/zip-tool";
import { MODEL_MISSING_TEXTS } from "../src/tracker/errors";
import { VelloraApp, freePort, missingPrerequisite } from "./app";
import { labelled, navButton, until } from "./pages";

const SHOTS = "/tmp/vellora-face-models";
// A build embeds the bundles it finds here, and embedded ones come first.
const embedded = existsSync(resolve(__dirname, "../public/mediapipe/face_landmarker.task"));
const missing = missingPrerequisite() ?? (embedded ? "the build embeds model bundles" : null);

/**
 * The text of the camera's note on the Face and voice page once it is past "Starting the camera…"
 * and other than `before` (the status from before a switch may still be shown for a second).
 */
async function cameraNote(driver: WebDriver, before = ""): Promise<string> {
  return until(
    driver,
    "the camera's note",
    async () => {
      const notes = await driver.findElements(By.css("main .section:nth-of-type(2) .note"));
      const text = notes.length === 1 ? await notes[0].getText() : "";
      return text !== "" && text !== "Starting the camera…" && text !== before ? text : null;
    },
    60_000,
  );
}

async function screenshot(app: VelloraApp, name: string): Promise<void> {
  writeFileSync(join(SHOTS, name), await app.screenshot());
}

describe.skipIf(missing !== null)("face tracking models from the data folder, in the real application", () => {
  let app: VelloraApp;

  beforeAll(async () => {
    mkdirSync(SHOTS, { recursive: true });
    const port = await freePort();
    app = await VelloraApp.start({
      // The microphone keeps the tracker page open while the camera is switched off and on: the same
      // page has to look for the bundles again.
      config: { language: "en", tracking: { mic: true }, live: { mcp: { enabled: false, port } } },
      env: { VELLORA_TEST_MOCK_CAPTURE: "1" },
    });
    await app.openSettings();
    await app.driver.findElement(navButton("Face and voice")).click();
  });
  afterAll(async () => {
    await app?.quit();
  });

  test("no bundle: the note names the data folder; a stand-in put there is what MediaPipe opens", async () => {
    const { driver } = app;
    const toggle = async (camera: boolean) => {
      await driver.findElement(labelled("Track my face")).click();
      await app.waitConfig((c) => (c.tracking as { camera?: boolean } | undefined)?.camera === camera, `camera ${camera}`);
    };

    await toggle(true);
    const none = await cameraNote(driver);
    await screenshot(app, "no-bundle.png");
    // The folder the program reads, which XDG_DATA_HOME moved (the home folder would show as "~").
    const folder = join(app.dataFolder, "mediapipe") + "/";
    const home = homedir();
    const named = folder.startsWith(home + "/") ? "~" + folder.slice(home.length) : folder;
    expect(none).toBe(MODEL_MISSING_TEXTS["face_landmarker.task"].replace("{0}", named));

    // Stand-ins, each naming itself inside; the page is left open, as a user would leave it.
    const models = join(app.dataFolder, "mediapipe");
    mkdirSync(models, { recursive: true });
    for (const bundle of ["face_landmarker", "gesture_recognizer"]) {
      writeFileSync(join(models, `${bundle}.task`), zipFiles(new Map([[`stand-in-for-${bundle}.txt`, "not a model"]])));
    }
    await toggle(false);
    await toggle(true);
    const standIn = await cameraNote(driver, none);
    await screenshot(app, "stand-in-bundle.png");
    expect(standIn).toMatch(/no file with name/i);
    expect(standIn).toContain("stand-in-for-face_landmarker.txt");
  });
});
