import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { PATIENCE_TICKS, settleWithin } from "./patience";

describe("settleWithin", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const never = () => new Promise<never>(() => undefined);
  const later = <T>(ms: number, value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), ms));

  test("a step that never settles is given up with the caller's error once its ticks have run", async () => {
    const given = settleWithin(never(), () => new Error('Character "vask.bolt" is not installed.'));
    const outcome = given.then(() => "settled", (error: Error) => error.message);
    await vi.advanceTimersByTimeAsync((PATIENCE_TICKS - 1) * 1000);
    await vi.advanceTimersByTimeAsync(999);
    let seen = "pending";
    void outcome.then((text) => (seen = text));
    await Promise.resolve();
    expect(seen).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('Character "vask.bolt" is not installed.');
  });

  test("a slow step that settles within its ticks passes its value or its own error through", async () => {
    const slow = settleWithin(later((PATIENCE_TICKS - 1) * 1000, "bytes"), () => new Error("given up"));
    await vi.advanceTimersByTimeAsync(PATIENCE_TICKS * 1000);
    expect(await slow).toBe("bytes");
    const failing = settleWithin(Promise.reject(new Error("its own")), () => new Error("given up"));
    await expect(failing).rejects.toThrow("its own");
    // Nothing is left ticking once a step has settled.
    expect(vi.getTimerCount()).toBe(0);
  });
});
