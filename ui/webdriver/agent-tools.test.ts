// An agent's tools in the real application, through the official MCP SDK client: a design is answered
// only once the character is stored and chosen (and refused while the avatar page does not listen),
// and "say" answers with what the speech bubble really shows.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { VelloraApp, freePort, missingPrerequisite } from "./app";
import { until } from "./pages";

const missing = missingPrerequisite();
const NOT_READY = "No character is loaded yet.";

interface Answer {
  text: string;
  isError: boolean;
}

describe.skipIf(missing !== null)("an agent's tools in the real application", () => {
  let app: VelloraApp;
  let client: Client;

  async function tool(name: string, args: Record<string, unknown>): Promise<Answer> {
    // Longer than the SDK's default: a design on a busy machine takes a while, and the tool waits for it.
    const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 110_000 });
    const [first] = result.content as { type: string; text: string }[];
    return { text: first.text, isError: result.isError === true };
  }

  beforeAll(async () => {
    const port = await freePort();
    app = await VelloraApp.start({ config: { language: "en", openSettingsOnStart: false, live: { mcp: { enabled: true, port } } } });
    const tokenFile = join(app.dataFolder, "mcp-token");
    const token = await until(app.driver, "the MCP token", async () => existsSync(tokenFile) && readFileSync(tokenFile, "utf8").trim());
    client = await until(app.driver, "the MCP server", async () => {
      const candidate = new Client({ name: "vellora-webdriver", version: "1.0.0" });
      const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
        requestInit: { headers: { Authorization: `Bearer ${token}` } },
      });
      return candidate.connect(transport).then(
        () => candidate,
        () => null,
      );
    }, 60_000);
    await app.switchTo("avatar");
    await until(app.driver, "a character on the avatar page", async () => !(await tool("get_character", {})).isError, 90_000);
  });
  afterAll(async () => {
    await client?.close();
    await app?.quit();
  });

  test("design_character: refused while the avatar page does not listen; answered once stored and chosen", async () => {
    const { driver } = app;
    const stored = join(app.dataFolder, "characters", "my.probe-one.vask");
    const design = { name: "Probe One", ears: "bunny", colors: { fur: "#336699" } };
    // A page of our origin that never listens stands in for an avatar page that is not ready yet.
    await driver.get("vellora://localhost/logo.svg");
    try {
      expect(await tool("design_character", design)).toEqual({ text: NOT_READY, isError: true });
      // A report that comes in after the page started again, as one the page that went sent while it
      // unloaded may: this page still has no listener, and the design is refused, not sent into the void.
      await driver.executeScript('return window.__VELLORA_IPC__.invoke("report_state", { state: { character: null } })');
      expect(await tool("design_character", design)).toEqual({ text: NOT_READY, isError: true });
      expect(existsSync(stored)).toBe(false);
    } finally {
      await driver.get("vellora://localhost/index.html");
    }

    // Back on the avatar page: once it has reported, the design is answered only when it is saved.
    const answer = await until(driver, "the avatar page listening again", async () => {
      const attempt = await tool("design_character", design);
      if (attempt.text !== NOT_READY) return attempt;
      await driver.sleep(500);  // the server limits how often it is called
      return null;
    }, 90_000);
    const chosen = app.readConfig().character;
    expect(answer).toEqual({
      text: JSON.stringify({
        designing: "Probe One",
        note: "The character appears in a moment. Call get_character to confirm and to see what can still be changed.",
      }),
      isError: false,
    });
    expect(existsSync(stored), "the character file when the tool answered").toBe(true);
    expect(chosen, "the character config.json chose when the tool answered").toBe("my.probe-one");
  });

  test("say answers with what the bubble shows: 200 UTF-16 units, never half an emoji, trimmed", async () => {
    const { driver } = app;
    const grin = "\u{1F600}";
    const cases: [string, string][] = [
      ["ASCII", "a".repeat(250)],
      ["emoji", grin.repeat(250)],
      ["a cut through an emoji", "b" + grin.repeat(150)],
      ["a space at the cut", "c".repeat(199) + " d"],
    ];
    for (const [label, text] of cases) {
      const answer = await tool("say", { text });
      expect(answer.isError, label).toBe(false);
      const said = (JSON.parse(answer.text) as { said: string }).said;
      const shown = await until(driver, `the bubble showing the ${label} text`, async () => {
        const now = await driver.executeScript<string>(() => document.getElementById("bubble")?.textContent ?? "");
        return now.length > 0 && now[0] === text[0] ? now : null;
      });
      expect(said, label).toBe(shown);
    }
  });
});
