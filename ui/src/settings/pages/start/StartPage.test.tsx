// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { buttonNamed, click, render } from "../../__fixtures__/render";

const fake = await vi.hoisted(async () => (await import("../../__fixtures__/fake-bridge")).makeFakeBackEnd());
vi.mock("../../../bridge", async (importOriginal) => {
  const { fakeBridgeModule } = await import("../../__fixtures__/fake-bridge");
  return fakeBridgeModule(await importOriginal(), fake);
});

const { StartPage } = await import("./StartPage");
const { bootSettings } = await import("../../store");

describe("start page update offer", () => {
  beforeEach(async () => {
    fake.reset();
    fake.answers.set("update_open_page", () => null);
    await bootSettings();
  });

  test.each([
    ["installed by hand", true, "Open the download page", "update_open_page"],
    ["installed by the app", false, "Install and restart", "update_install"],
  ] as const)("an update %s offers its own button", async (_name, manual, button, command) => {
    fake.answers.set("update_check", () => ({ current: "0.7.5", available: true, version: "0.8.0", notes: null, manual }));
    fake.answers.set("update_install", () => Promise.reject("The update could not be installed: bad signature"));
    const { root, container } = await render(<StartPage />);
    const offered = [...container.querySelectorAll(".guide .btn")].map((b) => b.textContent);
    expect(offered).toEqual([button]);
    await click(buttonNamed(container, button));
    const sent = fake.calls.map(([name]) => name).filter((name) => name.startsWith("update_") && name !== "update_check");
    expect(sent).toEqual([command]);
    await act(async () => root.unmount());
  });
});
