import { describe, expect, test } from "vitest";
import { fallbackId, nameIn, readStandIn, standInFor, standInText, type StandIn } from "./fallback";

test("fallback chain: any character, then the default, then the last resort, then nothing", () => {
  expect(["my.fox", "vask.bolt", "vask.miso3d", "vask.miso"].map(fallbackId)).toEqual(["vask.miso3d", "vask.miso3d", "vask.miso", null]);
});

describe("a stand-in for this run", () => {
  test.each<[string, StandIn | null]>([
    ["?instead=vask.miso3d&for=my.fox&why=hung", { chosen: "my.fox", instead: "vask.miso3d", why: "hung" }],
    ["?instead=&for=vask.miso&why=crashed", { chosen: "vask.miso", instead: null, why: "crashed" }],
    ["", null],
    // Anything the back end would not send is no stand-in: the page loads the choice as usual.
    ["?instead=vask.miso&for=my.fox", null],
    ["?instead=vask.miso&for=my.fox&why=slow", null],
    ["?for=my.fox&why=hung", null],
    ["?instead=Vask.Miso&for=my.fox&why=hung", null],
    ["?instead=vask.miso&for=../x&why=hung", null],
    ["?instead=vask.miso&for=&why=hung", null],
  ])("the address %j gives %j", (search, standIn) => expect(readStandIn(search)).toEqual(standIn));

  test("applies only while the setting is the character it stands in for", () => {
    const standIn: StandIn = { chosen: "my.fox", instead: "vask.miso3d", why: "hung" };
    expect(standInFor("my.fox", standIn)).toBe(standIn);
    expect(standInFor("vask.bolt", standIn)).toBeNull();
    expect(standInFor("my.fox", null)).toBeNull();
  });

  test.each<[StandIn["why"], string, string | null, string]>([
    ["hung", "Foxy", "Miso 3D",
     "[{0} stopped the character page from answering, so {1} is shown for now. Your choice is kept and tried again at the next start.|Foxy|Miso 3D]"],
    ["crashed", "my.gone", "Miso",
     "[{0} made the character page crash, so {1} is shown for now. Your choice is kept and tried again at the next start.|my.gone|Miso]"],
    ["hung", "Miso", null,
     "[{0} stopped the character page from answering, and no other character is left to show. Your choice is kept and tried again at the next start.|Miso]"],
    ["crashed", "Foxy", null,
     "[{0} made the character page crash, and no other character is left to show. Your choice is kept and tried again at the next start.|Foxy]"],
  ])("%s: %s in place of %s", (why, chosen, instead, text) => {
    expect(standInText(why, chosen, instead, (key, ...values) => `[${[key, ...values].join("|")}]`)).toBe(text);
  });

  test("names come from a list, the id when it is unlisted or nameless", () => {
    const list = [{ id: "my.fox", name: "Foxy" }, { id: "my.blank", name: "" }, { id: "vask.miso" }];
    expect(["my.fox", "my.blank", "vask.miso", "my.gone"].map((id) => nameIn(list, id))).toEqual(["Foxy", "my.blank", "vask.miso", "my.gone"]);
  });
});
