import { describe, expect, test } from "vitest";
import { DEFAULT_LIVE } from "../../../bridge";
import { acceptedPort, claudeCommand, clientConfiguration, liveWithMcp } from "./connection";

const info = { url: "http://127.0.0.1:5000/mcp", token: "ab".repeat(32), eventUrl: "http://127.0.0.1:5000/event?key=k" };

describe("AI control texts", () => {
  test("the set-up command and configuration carry the address and token exactly", () => {
    expect(claudeCommand(info)).toBe(
      `claude mcp add --transport http vask http://127.0.0.1:5000/mcp --header "Authorization: Bearer ${info.token}"`,
    );
    const config = clientConfiguration(info);
    expect(config).toBe(
      [
        "{",
        '  "mcpServers": {',
        '    "vask": {',
        '      "type": "http",',
        '      "url": "http://127.0.0.1:5000/mcp",',
        '      "headers": {',
        `        "Authorization": "Bearer ${info.token}"`,
        "      }",
        "    }",
        "  }",
        "}",
      ].join("\n"),
    );
  });

  test.each([
    ["5000.4", 5000],
    ["1023.5", 1024],
    ["65535", 65535],
    ["80", null],
    ["70000", null],
    ["", null],
    ["-", null],
    ["1e3", null],
    ["4e4", 40000],
  ])("port text %j is taken as %j", (text, port) => {
    expect(acceptedPort(text)).toBe(port);
  });

  test("a change replaces one member of mcp and keeps the rest of live", () => {
    const live = { ...DEFAULT_LIVE, twitch: { enabled: true, channel: "me" } };
    expect(liveWithMcp(live, { port: 5000 })).toEqual({ ...live, mcp: { enabled: false, port: 5000 } });
  });
});
