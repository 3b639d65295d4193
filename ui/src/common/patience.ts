// A step of the page's own that waits on something outside it (an answer over IPC, a module, a
// decode) may never settle, and then whatever awaits it waits for good while the page looks alive.
// Such a wait is given up after a generous bound, counted in ticks of the page's own timer: each
// tick comes a second or more after the last and only when the page's loop is free to run it, so a
// busy machine stretches the bound rather than cutting a slow step short.

/** Ticks a waiting step is given before it is given up; more than twice the slowest cold start seen. */
export const PATIENCE_TICKS = 120;
const TICK_MS = 1000;

/** Settles as `step` does, or rejects with `giveUp()` once it has waited `ticks` ticks. */
export function settleWithin<T>(step: Promise<T>, giveUp: () => Error, ticks = PATIENCE_TICKS): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    let left = ticks;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      if (settled) return;
      if (--left > 0) {
        timer = setTimeout(tick, TICK_MS);
        return;
      }
      settled = true;
      reject(giveUp());
    };
    timer = setTimeout(tick, TICK_MS);
    const settle = (finish: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      finish();
    };
    step.then(
      (value) => settle(() => resolve(value)),
      (error: unknown) => settle(() => reject(error)),
    );
  });
}
