// @vitest-environment jsdom
import { act, useState } from "react";
import { describe, expect, test } from "vitest";
import { render } from "../__fixtures__/render";
import { ColourInput, DraftField, Select, Toggle } from "./index";

describe("widgets", () => {
  test("a Select over numbers gives numbers back; a Toggle gives the opposite value", async () => {
    const got: unknown[] = [];
    const { container } = await render(
      <>
        <Select value={60} options={[{ value: 60, label: "60 fps" }, { value: 0, label: "Match the display" }]} onChange={(v) => got.push(v)} label="Frame rate" />
        <Toggle value={true} onChange={(v) => got.push(v)} label="Mirror" />
      </>,
    );
    const select = container.querySelector("select")!;
    await act(async () => {
      select.value = "0";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await act(async () => container.querySelector<HTMLButtonElement>("button[role=switch]")!.click());
    expect(got).toEqual([0, false]);
    expect(container.querySelector("button")!.getAttribute("aria-checked")).toBe("true");
  });

  test("a field keeps the typed text while another stored value arrives, and shows the stored one once the entry ends", async () => {
    let setStored: (text: string) => void = () => {};
    const edits: string[] = [];
    function Field() {
      const [stored, set] = useState("abc");
      setStored = set;
      return <DraftField aria-label="Name" value={stored} onEdit={(text) => edits.push(text)} />;
    }
    const { container } = await render(<Field />);
    const input = container.querySelector("input")!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    await act(async () => {
      setter.call(input, "abcd");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => setStored("older"));
    expect(input.value).toBe("abcd");
    expect(edits).toEqual(["abcd"]);
    await act(async () => input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(input.value).toBe("older");
    // Enter ends the entry too.
    await act(async () => {
      setter.call(input, "typed");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(input.value).toBe("typed");
    await act(async () => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(input.value).toBe("older");
  });

  test("a colour input passes on the colour the user pauses on, even after it is gone", async () => {
    const sent: string[] = [];
    const { root, container } = await render(<ColourInput value="#000000" label="Fur" onChange={(c) => sent.push(c)} />);
    const input = container.querySelector("input")!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    const drag = async (colour: string) =>
      act(async () => {
        setter.call(input, colour);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
    for (const colour of ["#100000", "#200000", "#300000"]) await drag(colour);
    expect(input.value).toBe("#300000");
    expect(sent).toEqual([]);
    await act(() => new Promise((r) => setTimeout(r, 150)));
    expect(sent).toEqual(["#300000"]);
    // A new value from outside is adopted; a change made just before removal still arrives.
    await act(async () => root.render(<ColourInput value="#abcdef" label="Fur" onChange={(c) => sent.push(c)} />));
    expect(input.value).toBe("#abcdef");
    await drag("#400000");
    await act(async () => root.unmount());
    await new Promise((r) => setTimeout(r, 150));
    expect(sent).toEqual(["#300000", "#400000"]);
  });
});
