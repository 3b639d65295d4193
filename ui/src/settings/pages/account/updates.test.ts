import { describe, expect, test } from "vitest";
import { canRegister, canSignIn } from "./account-info";
import { asUpdateInfo, installsByHand, updateControl } from "./updates";

describe("updates row", () => {
  const latest = asUpdateInfo({ current: "1.0.0", available: false });
  const offer = asUpdateInfo({ current: "1.0.0", available: true, version: "1.1.0", notes: null, manual: false });
  const manual = asUpdateInfo({ current: "1.0.0", available: true, version: "1.1.0", notes: "x", manual: "yes" });
  const markedManual = asUpdateInfo({ current: "1.0.0", available: true, version: "1.1.0", notes: "x", manual: true });

  test.each([
    ["before the first check", null, false, "check", false],
    ["up to date", latest, false, "check", false],
    ["an update", offer, false, "install", false],
    ["an update whose install failed", offer, true, "download", true],
    ["a manual flag that is not true", manual, false, "install", false],
    ["an update marked manual", markedManual, false, "download", true],
  ] as const)("%s", (_name, info, failed, control, byHand) => {
    expect(updateControl(info, failed)).toBe(control);
    expect(installsByHand(info, failed)).toBe(byHand);
  });
});

describe("sign-in buttons", () => {
  test("a 9-character password allows signing in but not creating an account", () => {
    expect(canRegister("a@b.c", "123456789", false)).toBe(false);
    expect(canSignIn("a@b.c", "123456789", false)).toBe(true);
    expect(canRegister("a@b.c", "1234567890", false)).toBe(true);
    expect(canRegister("a@b.c", "1234567890", true)).toBe(false);
    expect(canSignIn("", "x", false)).toBe(false);
    // UTF-16 code units: five emoji are ten units.
    expect(canRegister("a@b.c", "😀😀😀😀😀", false)).toBe(true);
  });
});
