// Keeps the part textures in step with the newest wanted scale and colours. One drawing job runs at
// a time; a request during a job is remembered, and when the job ends out of date another starts, so
// neither a colour change nor a zoom is lost or undone by the other. The first job's outcome is kept:
// a character is shown only once it is drawn.

export class TextureRedraw {
  private wantedScale = 0;
  private wantedColours = 0;
  private drawnScale = 0;
  private drawnColours = 0;
  private busy = false;
  private stopped = false;
  private settleFirst!: { drawn: () => void; failed: (error: unknown) => void };
  /** Settles when the first job ends: rejected with its failure when it failed. */
  readonly firstDrawn = new Promise<void>((drawn, failed) => (this.settleFirst = { drawn, failed }));

  /** `draw` renders every texture at the scale with the colours of the moment it is called. */
  constructor(private readonly draw: (scale: number) => Promise<void>) {
    // Nobody may be waiting for it: a failure is also logged as each job's is.
    this.firstDrawn.catch(() => undefined);
  }

  /** The scale last asked for, 0 before the first request. */
  get scale(): number {
    return this.wantedScale;
  }

  /** Asks for textures at `scale` pixels per canvas unit. */
  setScale(scale: number): void {
    this.wantedScale = scale;
    this.kick();
  }

  /** The colours changed; they are drawn at the wanted scale as soon as there is one. */
  coloursChanged(): void {
    this.wantedColours++;
    this.kick();
  }

  stop(): void {
    this.stopped = true;
  }

  private kick(): void {
    if (this.busy || this.stopped || this.wantedScale <= 0) return;
    if (this.wantedScale === this.drawnScale && this.wantedColours === this.drawnColours) return;
    const scale = this.wantedScale;
    const colours = this.wantedColours;
    this.busy = true;
    this.draw(scale)
      .then(
        () => this.settleFirst.drawn(),
        (e: unknown) => {
          console.error(e);
          this.settleFirst.failed(e);
        },
      )
      .finally(() => {
        this.busy = false;
        this.drawnScale = scale;
        this.drawnColours = colours;
        this.kick();
      });
  }
}
