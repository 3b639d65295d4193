// A hand gesture counts once it has been held for 350 ms, and the same one counts again only after
// the hand has shown no gesture in between.

export const GESTURE_HOLD_MS = 350;
export const NO_GESTURE = "None";

export class GestureTracker {
  private candidate = "";
  private since = 0;
  private lastRaised = "";

  /** Feeds the gesture of one hand frame at `now` (ms); returns the name to raise, lower-cased, or null. */
  update(name: string, now: number): string | null {
    if (name !== this.candidate) {
      this.candidate = name;
      this.since = now;
      if (name === NO_GESTURE) this.lastRaised = "";
      return null;
    }
    if (name === NO_GESTURE || name === this.lastRaised || now - this.since <= GESTURE_HOLD_MS) return null;
    this.lastRaised = name;
    return name.toLowerCase();
  }
}
