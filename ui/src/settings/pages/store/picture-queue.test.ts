import { describe, expect, test } from "vitest";
import { pictureQueue } from "./picture-queue";

// A fetch that settles when the test says so.
function controlled() {
  const started: string[] = [];
  const settle = new Map<string, { ok: (v: string) => void; fail: (e: unknown) => void }>();
  const fetch = (name: string) => () => {
    started.push(name);
    return new Promise<string>((ok, fail) => settle.set(name, { ok, fail }));
  };
  return { started, settle, fetch };
}
const turn = () => new Promise((r) => setTimeout(r, 0));

describe("picture queue", () => {
  test("at most the limit run at once; each end, answered or failed, starts the next in order", async () => {
    const queue = pictureQueue(3);
    const { started, settle, fetch } = controlled();
    const tickets = ["a", "b", "c", "d", "e", "f"].map((name) => queue.take(fetch(name)));
    expect(started).toEqual(["a", "b", "c"]);

    settle.get("b")!.ok("picture b");
    await expect(tickets[1].result).resolves.toBe("picture b");
    await turn();
    expect(started).toEqual(["a", "b", "c", "d"]);

    settle.get("a")!.fail("No such item.");
    await expect(tickets[0].result).rejects.toBe("No such item.");
    await turn();
    expect(started).toEqual(["a", "b", "c", "d", "e"]);
  });

  test("a ticket cancelled before its turn is never fetched; one cancelled while running keeps its place", async () => {
    const queue = pictureQueue(1);
    const { started, settle, fetch } = controlled();
    const running = queue.take(fetch("a"));
    queue.take(fetch("gone")).cancel();
    queue.take(fetch("c"));
    running.cancel();
    await turn();
    expect(started).toEqual(["a"]);
    settle.get("a")!.ok("picture a");
    await turn();
    expect(started).toEqual(["a", "c"]);
  });

  test("a fetch that throws at once frees its place", async () => {
    const queue = pictureQueue(1);
    const thrown = queue.take<string>(() => {
      throw new Error("no bridge");
    });
    await expect(thrown.result).rejects.toThrow("no bridge");
    const { started, fetch } = controlled();
    queue.take(fetch("next"));
    await turn();
    expect(started).toEqual(["next"]);
  });
});
