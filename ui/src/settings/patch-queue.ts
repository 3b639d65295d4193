// Settings patches leave the page one at a time, in the order they were made. Patches made while
// one is on its way wait and leave together as one patch (each is a set of whole top-level values,
// so a later value of a key replaces an earlier one).

export type Patch = Record<string, unknown>;

export class PatchQueue {
  private waiting: Patch | null = null;
  private sending: Patch | null = null;
  private draining = false;
  private idle: Promise<void> = Promise.resolve();

  /**
   * @param send sends one patch; its promise settles when the back end has answered.
   * @param changed called whenever the pending values change.
   */
  constructor(
    private readonly send: (patch: Patch) => Promise<unknown>,
    private readonly changed: () => void = () => {},
  ) {}

  push(patch: Patch): void {
    this.waiting = { ...(this.waiting ?? {}), ...patch };
    if (!this.draining) this.idle = this.drain();
    this.changed();
  }

  /** The values sent or waiting that the back end has not answered yet, later ones winning. */
  pending(): Patch | null {
    if (!this.sending && !this.waiting) return null;
    return { ...(this.sending ?? {}), ...(this.waiting ?? {}) };
  }

  /** Settles when nothing is waiting or on its way. */
  settled(): Promise<void> {
    return this.idle;
  }

  private async drain(): Promise<void> {
    this.draining = true;
    while (this.waiting) {
      this.sending = this.waiting;
      this.waiting = null;
      try {
        await this.send(this.sending);
      } catch {
        // A refused patch simply does not change the setting.
      }
      this.sending = null;
      this.changed();
    }
    this.draining = false;
  }
}
