// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { buttonNamed, click, edit, render } from "../../__fixtures__/render";

const fake = await vi.hoisted(async () => (await import("../../__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../../../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("../../__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});

const { LivePage } = await import("./LivePage");
const { bootSettings, settingsStore } = await import("../../store");
const { EVENTS, STARTER_RULES } = await import("../../../bridge");

const STATE = {
  character: { id: "vask.kuro", name: "Kuro", author: "", version: "1" },
  motions: [{ id: "hop", label: "Hop" }],
  expressions: [{ id: "happy", label: "Happy" }],
};

function patches(): Record<string, unknown>[] {
  return fake.calls.filter(([c]) => c === "set_config").map(([, a]) => a.patch as Record<string, unknown>);
}

const field = (label: string) => document.querySelector<HTMLInputElement>(`[aria-label="${label}"]`)!;
const select = (label: string) => document.querySelector<HTMLSelectElement>(`select[aria-label="${label}"]`)!;
async function choose(element: HTMLSelectElement, value: string) {
  await act(async () => {
    element.value = value;
    element.dispatchEvent(new Event("change", { bubbles: true }));
  });
}
const blur = (element: Element) => act(async () => element.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));

// Generous: jsdom pages are slow on a loaded machine.
describe("live events page", { timeout: 30_000 }, () => {
  beforeEach(async () => {
    fake.reset();
    document.body.innerHTML = "";
    fake.answers.set("get_state", () => STATE);
    fake.answers.set("get_live_status", () => ({ twitch: { state: "off" }, activity: [] }));
    fake.answers.set("get_mcp_info", () => ({ url: "http://127.0.0.1:47821/mcp", token: "t", eventUrl: "http://127.0.0.1:47821/event?key=k" }));
    fake.answers.set("trigger_event", () => null);
    await bootSettings();
  });

  test("the rule editor at its limits: 8 actions, 200 rules, clamped numbers, a name from the trigger", async () => {
    const many = Array.from({ length: 199 }, (_, i) => ({ id: `r${i}`, trigger: { kind: "chat" }, actions: [{ type: "motion", id: "hop" }] }));
    fake.stored = { rules: [{ id: "broken" }, ...many] };
    await bootSettings();
    const { root, container } = await render(<LivePage />);
    expect(container.querySelectorAll("tbody tr")).toHaveLength(199);

    await click(buttonNamed(container, "Add a rule"));
    const titles = [...container.querySelectorAll("h2")].map((h) => h.textContent);
    expect(titles).toContain("New rule");
    expect(titles).not.toContain("Rules");
    const addAction = buttonNamed(container, "Add action")!;
    for (let i = 1; i < 8; i++) await click(addAction);
    expect(container.querySelectorAll('select[aria-label="Action"]')).toHaveLength(8);
    expect(addAction.disabled).toBe(true);
    await choose(container.querySelectorAll<HTMLSelectElement>('select[aria-label="Action"]')[1], "say");
    expect(container.querySelector<HTMLInputElement>('[aria-label="Text to say"]')?.value).toBe("Thank you {user}!");

    await edit(field("Cooldown in seconds"), "100000");
    await blur(field("Cooldown in seconds"));
    expect(field("Cooldown in seconds").value).toBe("86400");
    await choose(select("Trigger"), "cheer");
    expect(field("Command")).toBeNull();
    await edit(field("Minimum amount"), "0");
    await blur(field("Minimum amount"));
    expect(field("Minimum amount").value).toBe("1");
    expect(select("Audience")).toBeNull();

    const save = buttonNamed(container, "Save rule")!;
    for (let i = 0; i < 8; i++) await click(container.querySelector('[aria-label="Remove action"]'));
    expect(save.disabled).toBe(true);
    await click(addAction);
    await click(save);

    const rules = patches().at(-1)!.rules as Record<string, unknown>[];
    expect(rules).toHaveLength(200);
    expect(rules[0]).toEqual({ id: "r0", name: "", enabled: true, trigger: { kind: "chat" }, who: "everyone", cooldown: 0, actions: [{ type: "motion", id: "hop" }] });
    expect(rules[199]).toMatchObject({ name: "1+ bits", trigger: { kind: "cheer", min: 1 }, cooldown: 86400, actions: [{ type: "motion", id: "hop" }] });
    expect(buttonNamed(container, "Add a rule")!.disabled).toBe(true);
    await act(async () => root.unmount());
  });

  test("rule rows: switch, test, edit without saving, delete; the starter rules when none are stored", async () => {
    const { root, container } = await render(<LivePage />);
    const rows = () => [...container.querySelectorAll("tbody tr")];
    expect(rows()).toHaveLength(STARTER_RULES.length);
    expect(rows()[0].textContent).toContain("Chat starts with !wave · every 10 s at most");

    await click(rows()[0].querySelector('[role="switch"]'));
    expect((patches()[0].rules as { enabled: boolean }[]).map((r) => r.enabled)).toEqual([false, true, true, true]);
    await click(buttonNamed(rows()[0] as HTMLElement, "Test"));
    expect(fake.calls.find(([c]) => c === "trigger_event")?.[1]).toEqual({ event: { kind: "chat", user: "TestViewer", text: "!wave test" } });

    await click(buttonNamed(rows()[1] as HTMLElement, "Edit"));
    await choose(select("Trigger"), "raid");
    await click(buttonNamed(container, "Cancel"));
    expect(patches()).toHaveLength(1);
    await click(buttonNamed(rows()[1] as HTMLElement, "Delete"));
    expect((patches()[1].rules as { id: string }[]).map((r) => r.id)).toEqual(["starter-wave", "starter-raid", "starter-thumb"]);
    await act(async () => root.unmount());
  });

  test("connections, status, event addresses, speech test and the activity newest first", async () => {
    fake.stored = { live: { mcp: { enabled: true, port: 47821 } } };
    await bootSettings();
    const sent: unknown[] = [];
    fake.listeners.set(EVENTS.command, new Set([(payload: unknown) => void sent.push(payload)]));
    const { root, container } = await render(<LivePage />);

    await edit(field("Twitch channel"), "my_chan");
    expect(patches().at(-1)).toEqual({
      live: { twitch: { enabled: false, channel: "my_chan" }, youtube: { enabled: false, video: "", apiKey: "" }, mcp: { enabled: true, port: 47821 } },
    });
    const addresses = [...container.querySelectorAll<HTMLInputElement>("input.code")].map((input) => input.value);
    expect(addresses).toEqual([
      "http://127.0.0.1:47821/event?key=k&kind=follow&user=NAME",
      "http://127.0.0.1:47821/event?key=k&kind=gift&user=NAME&amount=5",
      "http://127.0.0.1:47821/event?key=k&kind=chat&user=NAME&text=MESSAGE",
      "http://127.0.0.1:47821/event?key=k&kind=subscribe&user=NAME",
    ]);

    await act(async () =>
      fake.deliver(EVENTS.liveStatus, { twitch: { state: "error", error: null }, youtube: { state: "connected" }, activity: ["first", "second"] }),
    );
    expect([...container.querySelectorAll(".note")].map((n) => n.textContent)).toEqual(
      expect.arrayContaining(["Could not connect.", "Connected to YouTube chat."]),
    );
    expect([...container.querySelectorAll(".activity > div")].map((d) => d.textContent)).toEqual(["second", "first"]);

    await click(buttonNamed(container.querySelectorAll("section")[4] as HTMLElement, "Test"));
    expect(sent).toEqual([{ type: "say", text: "Hello everyone! Thank you for watching.", seconds: 4 }]);
    await act(async () => root.unmount());
    expect(fake.listeners.get(EVENTS.liveStatus)?.size ?? 0).toBe(0);
    expect(settingsStore.getState().config.live.twitch.channel).toBe("my_chan");
  });
});
