// The avatar window's frame loop: once per animation frame, or fewer under a frame cap, it runs the
// frame with the milliseconds since the frame last ran. Its own loop rather than the 2D stage's
// ticker, so that a 3D character needs no 2D stage at all.

/** Within this much of the cap's interval a frame still runs: animation frames do not come exactly on time. */
const SLACK_MS = 1;

export interface FrameClock {
  now(): number;
  /** Asks for `callback` on the next animation frame, with that frame's time. */
  request(callback: (time: number) => void): void;
}

const browserClock: FrameClock = {
  now: () => performance.now(),
  request: (callback) => void requestAnimationFrame(callback),
};

export class FrameLoop {
  private cap = 0;
  private lastRun = 0;
  /** The start of the cap's current interval; it keeps the remainder so a cap of 60 holds 60. */
  private slot = 0;
  private running = false;

  constructor(
    private readonly frame: (elapsedMs: number) => void,
    private readonly clock: FrameClock = browserClock,
  ) {}

  /** Frames a second at most; 0 runs every animation frame. */
  set maxFps(fps: number) {
    this.cap = fps > 0 ? 1000 / fps : 0;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.lastRun = this.slot = this.clock.now();
    this.clock.request(this.tick);
  }

  private readonly tick = (time: number): void => {
    this.clock.request(this.tick);
    const since = time - this.slot;
    if (this.cap > 0 && since < this.cap - SLACK_MS) return;
    this.slot = time - (this.cap > 0 && since >= this.cap ? since % this.cap : 0);
    const elapsed = Math.max(0, time - this.lastRun);
    this.lastRun = time;
    this.frame(elapsed);
  };
}
