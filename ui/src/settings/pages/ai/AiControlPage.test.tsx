// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { buttonNamed, click, edit, render } from "../../__fixtures__/render";

const fake = await vi.hoisted(async () => (await import("../../__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../../../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("../../__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});

const { AiControlPage } = await import("./AiControlPage");
const { bootSettings, settingsStore } = await import("../../store");
const { EVENTS } = await import("../../../bridge");

const info = (port: number, token: string) => ({ url: `http://127.0.0.1:${port}/mcp`, token, eventUrl: `http://127.0.0.1:${port}/event?key=k` });

describe("AI control page", () => {
  let token = "a".repeat(64);
  const clipboard: string[] = [];

  beforeEach(async () => {
    fake.reset();
    fake.stored = { live: { mcp: { enabled: true, port: 47821 } } };
    const port = () => (fake.stored.live as { mcp: { port: number } }).mcp.port;
    fake.answers.set("get_mcp_info", () => info(port(), token));
    fake.answers.set("get_live_status", () => ({ mcp: { state: "error", error: "That port is already in use." } }));
    fake.answers.set("regenerate_mcp_token", () => {
      token = "b".repeat(64);
      return info(port(), token);
    });
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void clipboard.push(text) },
    });
    await bootSettings();
  });

  test("the port is taken once the entry ends, only when valid; an older document does not overwrite the typing", async () => {
    const { root, container } = await render(<AiControlPage />);
    const field = container.querySelector<HTMLInputElement>('input[aria-label="Port"]')!;
    const ports = () => fake.calls.filter(([c]) => c === "set_config").map(([, a]) => (a.patch as { live: { mcp: { port: number } } }).live.mcp.port);
    const end = (how: "enter" | "leave") =>
      act(async () =>
        field.dispatchEvent(how === "enter" ? new KeyboardEvent("keydown", { key: "Enter", bubbles: true }) : new FocusEvent("focusout", { bubbles: true })),
      );
    expect(field.value).toBe("47821");

    // Typed one key at a time: 7000 and 4782 on the way are valid ports of their own.
    for (const [typed, how] of [["70000", "enter"], ["80", "leave"]] as const) {
      for (let i = 1; i <= typed.length; i++) await edit(field, typed.slice(0, i));
      await end(how);
      expect(field.value).toBe("47821");
    }
    expect(ports()).toEqual([]);

    for (const text of ["4", "47", "478", "4782"]) await edit(field, text);
    await act(async () => fake.deliver(EVENTS.config, { live: { mcp: { enabled: true, port: 47821 } } }));
    expect(field.value).toBe("4782");
    await edit(field, "47822");
    expect(ports()).toEqual([]);
    await end("leave");
    expect(ports()).toEqual([47822]);
    expect(field.value).toBe("47822");
    // Leaving the field after Enter ends nothing more.
    await end("leave");
    expect(ports()).toEqual([47822]);
    // The address follows the saved port.
    expect(container.textContent).toContain("http://127.0.0.1:47822/mcp");

    await edit(field, "5000.4");
    await end("enter");
    expect(ports()).toEqual([47822, 5000]);
    expect(fake.calls.filter(([c]) => c === "set_config").at(-1)![1].patch).toEqual({
      live: { twitch: { enabled: false, channel: "" }, youtube: { enabled: false, video: "", apiKey: "" }, mcp: { enabled: true, port: 5000 } },
    });
    expect(field.value).toBe("5000");
    await act(async () => root.unmount());
  });

  test("status error, masked token, copies and a new token", async () => {
    const { root, container } = await render(<AiControlPage />);
    expect(container.querySelector(".note.bad")?.textContent).toBe("That port is already in use.");
    const tokenText = () => container.querySelectorAll(".mono")[1].textContent;
    expect(tokenText()).toBe("•".repeat(24));
    await click(buttonNamed(container, "Copy command"));
    expect(clipboard.at(-1)).toBe(`claude mcp add --transport http vask http://127.0.0.1:47821/mcp --header "Authorization: Bearer ${token}"`);
    expect(buttonNamed(container, "Copied")).not.toBeNull();

    await click(buttonNamed(container, "New token"));
    await click(buttonNamed(container, "Copy configuration"));
    expect(JSON.parse(clipboard.at(-1)!).mcpServers.vask.headers.Authorization).toBe(`Bearer ${"b".repeat(64)}`);
    expect(tokenText()).toBe("•".repeat(24));
    await click(buttonNamed(container, "Show"));
    expect(tokenText()).toBe("b".repeat(64));

    await act(async () => fake.deliver(EVENTS.liveStatus, { mcp: { state: "connected", error: null } }));
    expect(container.querySelector(".note.ok")?.textContent).toBe("Listening on this computer only, at http://127.0.0.1:47821/mcp.");
    await act(async () => root.unmount());
  });
});
