// The Face and voice page of the real application with WebKit's mock camera and microphone: the
// camera preview plays, the microphone test's meter moves and records, every control writes its
// setting to "config.json", the tracker's status comes back, and axe-core finds nothing serious.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { VelloraApp, freePort, missingPrerequisite } from "./app";
import { choose, labelled, mainButton, navButton, seriousViolations, until } from "./pages";
import { recordingBrowser } from "./service";

const missing = missingPrerequisite();

type Tracking = Record<string, unknown>;
const tracking = (config: Record<string, unknown>) => (config.tracking ?? {}) as Tracking;

async function optionValues(driver: WebDriver, label: string): Promise<string[]> {
  return driver.executeScript<string[]>(
    (name: string) => [...document.querySelectorAll<HTMLOptionElement>(`select[aria-label="${name}"] option`)].map((o) => o.value),
    label,
  );
}

async function meterValue(driver: WebDriver, where: string): Promise<number> {
  return Number(await driver.findElement(By.css(`${where} [role="meter"]`)).getAttribute("aria-valuenow"));
}

describe.skipIf(missing !== null)("Face and voice page in the real application", () => {
  let app: VelloraApp;
  let opened: () => string[] = () => [];

  beforeAll(async () => {
    const port = await freePort();
    app = await VelloraApp.start({
      config: { language: "en", live: { mcp: { enabled: false, port } } },
      env: { VELLORA_TEST_MOCK_CAPTURE: "1" },
      beforeStart: (env) => {
        opened = recordingBrowser(env);
      },
    });
    await app.openSettings();
    await app.driver.findElement(navButton("Face and voice")).click();
    await until(app.driver, "the page", async () => (await app.driver.findElements(By.css('[data-test="camera-preview"]'))).length === 1);
  });
  afterAll(async () => {
    await app?.quit();
  });

  test("camera preview and microphone test with the mock devices; the names are listed once opened", async () => {
    const { driver } = app;
    const violations: string[] = [];
    violations.push(...(await seriousViolations(driver)).map((v) => `closed: ${v}`));

    await driver.findElement(By.css('[data-test="camera-preview"]')).click();
    const playing = () =>
      driver.executeScript<[number, number]>(() => {
        const video = document.querySelector<HTMLVideoElement>(".preview video");
        return video ? [video.videoWidth, video.currentTime] : [0, 0];
      });
    await until(driver, "the camera picture", async () => (await playing())[0] > 0, 20_000);
    const [, first] = await playing();
    await until(driver, "the picture to move on", async () => (await playing())[1] > first);
    expect(await driver.findElement(By.css('[data-test="camera-preview"]')).getText()).toBe("Hide the picture");
    expect(await driver.executeScript(() => document.querySelector(".preview video")?.classList.contains("mirrored"))).toBe(true);
    // The page looked at the devices again once the camera was open: the cameras are listed.
    await until(driver, "a camera listed", async () => (await optionValues(driver, "Camera")).length > 1);

    await driver.findElement(By.css('[data-test="mic-test"]')).click();
    await until(driver, "the meter to move", async () => (await meterValue(driver, ".mic-test")) > 0, 20_000);
    violations.push(...(await seriousViolations(driver)).map((v) => `preview and test open: ${v}`));

    // The test reopens its microphone when the device lists change (they do once the camera is open),
    // and a click in between finds nothing to record from: click until it starts. Recording lasts
    // three seconds, so on a loaded machine a slow probe may first see the playback.
    const started = await until(driver, "recording", async () => {
      const button = await driver.findElement(By.css(".mic-test button"));
      const text = await button.getText();
      if (text === "Recording…" || text === "Playing it back…") return text;
      await button.click();
      return null;
    }, 20_000);
    const record = await driver.findElement(By.css(".mic-test button"));
    expect(await record.isEnabled()).toBe(false);
    // Three seconds of the mock microphone's tone, played back from memory, then the button is back.
    if (started === "Recording…") await until(driver, "the playback", async () => (await record.getText()) === "Playing it back…", 20_000);
    await until(driver, "the recording played back", async () => (await record.getText()) === "Record 3 seconds and play back", 20_000);

    await driver.findElement(By.css('[data-test="mic-test"]')).click();
    await driver.findElement(By.css('[data-test="camera-preview"]')).click();
    await until(driver, "the preview and the test closed", async () => (await driver.findElements(By.css(".preview video, .mic-test"))).length === 0);
    expect(violations).toEqual([]);
  });

  test("every control writes its setting; the tracker's status comes back", async () => {
    const { driver } = app;
    const control = (label: string) => driver.findElement(labelled(label));
    const cameras = await optionValues(driver, "Camera");
    const mics = await optionValues(driver, "Microphone");
    expect(cameras.length).toBeGreaterThan(1);
    expect(mics.length).toBeGreaterThan(1);

    const steps: [string, () => Promise<void>, string, unknown][] = [
      ["mirror", async () => (await control("Mirror tracking")).click(), "mirror", false],
      ["hands", async () => (await control("Follow raised hands")).click(), "hands", false],
      ["camera", async () => choose(await control("Camera"), cameras[1]), "cameraId", cameras[1]],
      ["microphone", async () => choose(await control("Microphone"), mics[1]), "micId", mics[1]],
      ["lip sync", async () => (await control("Lip-sync from microphone")).click(), "lipSync", false],
      ["preset", async () => choose(await control("Voice preset"), "custom"), "voicePreset", "custom"],
      ["track my face", async () => (await control("Track my face")).click(), "camera", true],
      ["use my microphone", async () => (await control("Use my microphone")).click(), "mic", true],
      ["change my voice", async () => (await control("Change my voice")).click(), "voice", true],
    ];
    for (const [name, act, key, value] of steps) {
      await act();
      await app.waitConfig((c) => tracking(c)[key] === value, `${name}: tracking.${key} = ${JSON.stringify(value)}`);
    }
    const pitch = await control("Pitch in semitones");
    await pitch.click();
    const before = Number(await pitch.getAttribute("value"));
    await pitch.sendKeys(Key.ARROW_RIGHT);
    await app.waitConfig((c) => tracking(c).voicePitch === before + 1, `voicePitch ${before + 1}`);
    const gain = await control("Microphone sensitivity");
    await gain.click();
    const gainBefore = Number(await gain.getAttribute("value"));
    await gain.sendKeys(Key.ARROW_RIGHT);
    const saved = await app.waitConfig((c) => tracking(c).micGain === gainBefore + 0.25, `micGain ${gainBefore + 0.25}`);
    // The whole tracking object went out each time: nothing set before was lost.
    expect(tracking(saved)).toMatchObject({ mirror: false, hands: false, cameraId: cameras[1], micId: mics[1], lipSync: false, voicePreset: "custom", camera: true, mic: true, voice: true });

    // The tracker window opened with both devices; its status reaches the page.
    await until(driver, "the microphone on", async () => (await driver.findElements(By.xpath("//main//div[contains(@class,'note') and contains(@class,'ok') and starts-with(normalize-space(.), 'The microphone is on')]"))).length === 1, 30_000);
    await until(driver, "the camera past starting", async () => {
      const notes = await driver.findElements(By.css("main .section:nth-of-type(2) .note"));
      return notes.length === 1 && (await notes[0].getText()) !== "Starting the camera…";
    }, 30_000);
    // The mock camera shows no face: nothing to calibrate against.
    expect(await driver.findElement(mainButton("Set as neutral")).isEnabled()).toBe(false);

    // The voice plays on the default output only here: no choice is offered; the recipe for a virtual sink opens.
    expect(await driver.findElements(labelled("Voice output"))).toHaveLength(0);
    expect(await driver.findElement(By.xpath("//main//div[@class='row'][.//*[normalize-space(text())='Play to']]//div[@class='control']")).getText()).toBe("The default output");
    await driver.findElement(mainButton("How to make one")).click();
    await until(driver, "the virtual cable page opened", async () => /\/virtual-cable\.html$/.test(opened().at(-1) ?? ""));

    await (await control("Use my microphone")).click();
    await (await control("Track my face")).click();
    await app.waitConfig((c) => tracking(c).camera === false && tracking(c).mic === false, "camera and microphone off");
    expect(await meterValue(driver, ".section:nth-of-type(3) .row")).toBe(0);
  });
});
