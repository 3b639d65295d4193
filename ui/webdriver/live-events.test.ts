// The live events page of the real application: rule editing at its limits down to "config.json",
// a rule's Test button reaching the avatar window through the back end's rules, the speech test,
// and axe-core on the page and its editor.
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { VelloraApp, freePort, missingPrerequisite } from "./app";
import { choose, labelled, mainButton, navButton, retype, seriousViolations, until } from "./pages";

const missing = missingPrerequisite();

interface StoredRule {
  id: string;
  name: string;
  trigger: { kind: string; command?: string };
  cooldown: number;
  actions: { type: string; text?: string }[];
}

describe.skipIf(missing !== null)("live events page in the real application", () => {
  let app: VelloraApp;

  beforeAll(async () => {
    const port = await freePort();
    // 199 stored rules: the page may add exactly one more.
    const rules = Array.from({ length: 199 }, (_, i) => ({
      id: `r${i}`,
      name: `Rule ${i}`,
      enabled: false,
      trigger: { kind: "custom", name: `e${i}` },
      actions: [{ type: "motion", id: "wave" }],
    }));
    app = await VelloraApp.start({ config: { language: "en", character: "vask.miso", live: { mcp: { enabled: false, port } }, rules } });
    await app.openSettings();
  });
  afterAll(async () => {
    await app?.quit();
  });

  test("a rule made at the limits is stored whole, and its Test button makes the avatar speak", async () => {
    const { driver } = app;
    await driver.findElement(navButton("Live events")).click();
    await until(driver, "the rules table", async () => (await driver.findElements(By.css("tbody tr"))).length === 199, 20_000);
    const violations = (await seriousViolations(driver)).map((v) => `page: ${v}`);

    await driver.findElement(mainButton("Add a rule")).click();
    const addAction = await driver.findElement(mainButton("Add action"));
    for (let i = 1; i < 8; i++) await addAction.click();
    await until(driver, "no ninth action", async () => !(await addAction.isEnabled()));
    const actionMenus = await driver.findElements(labelled("Action"));
    expect(actionMenus).toHaveLength(8);
    await choose(actionMenus[7], "say");
    await retype(await driver.findElement(labelled("Text to say")), "Hi {user}!");
    await retype(await driver.findElement(labelled("Cooldown in seconds")), "100000");
    await retype(await driver.findElement(labelled("Rule name")), "Greeting");
    expect(await driver.findElement(labelled("Cooldown in seconds")).getAttribute("value")).toBe("86400");
    violations.push(...(await seriousViolations(driver)).map((v) => `editor: ${v}`));
    await driver.findElement(mainButton("Save rule")).click();

    const stored = await app.waitConfig((c) => Array.isArray(c.rules) && c.rules.length === 200, "200 rules");
    const rule = (stored.rules as StoredRule[])[199];
    expect(rule).toMatchObject({ name: "Greeting", trigger: { kind: "command", command: "!hello" }, cooldown: 86400 });
    expect(rule.actions).toHaveLength(8);
    expect(rule.actions[7]).toEqual({ type: "say", text: "Hi {user}!", seconds: 5 });
    await until(driver, "the limit of 200 rules", async () => !(await driver.findElement(mainButton("Add a rule")).isEnabled()));
    expect(violations).toEqual([]);

    const row = await driver.findElement(By.xpath("//tbody/tr[td[normalize-space(.)='Chat starts with !hello · every 86400 s at most']]"));
    await row.findElement(By.xpath(".//button[normalize-space(.)='Test']")).click();
    await until(driver, "the activity line", async () => (await driver.findElements(By.css(".activity > div"))).length > 0, 20_000);
    await app.switchTo("avatar");
    await until(driver, "the bubble", async () => (await driver.executeScript<string>(() => document.getElementById("bubble")?.textContent ?? "")) === "Hi TestViewer!", 20_000);
    await app.switchTo("settings");

    // The speech test goes straight to the avatar window.
    await driver.findElement(By.xpath("//section[h2='Voice for speech bubbles']//button[normalize-space(.)='Test']")).click();
    await app.switchTo("avatar");
    await until(driver, "the test bubble", async () => (await driver.executeScript<string>(() => document.getElementById("bubble")?.textContent ?? "")) === "Hello everyone! Thank you for watching.", 20_000);
    await app.switchTo("settings");
  });
});
