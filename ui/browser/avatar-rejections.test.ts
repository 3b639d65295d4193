// The avatar page in Chromium: a step that fails where nothing waits for it (as three.js and
// three-vrm can, loading a model) goes to the log, and its raw text reaches no one else.
import { afterAll, beforeAll, expect, test } from "vitest";
import { openAvatar, waitReady } from "./avatar-page";
import { startHarness, type Harness } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

test("a promise rejected where nothing waits for it is logged, not thrown at the page", async () => {
  const { context, page, errors } = await openAvatar(h, { character: "vask.miso", language: "en" });
  try {
    await waitReady(page);
    const logged: string[] = [];
    page.on("console", (message) => void (message.type() === "error" && logged.push(message.text())));
    await page.evaluate(() => void Promise.reject(new TypeError("Cannot read properties of undefined (reading 'uri')")));
    await expect.poll(() => logged.find((line) => line.startsWith("vask: a step of the avatar page failed unseen:"))).toBeDefined();
    expect(errors).toEqual([]);
  } finally {
    await context.close();
  }
});
