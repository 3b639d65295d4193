// A stand-in for the model check's worker where there are no workers (Node, jsdom): it answers on a
// later turn, as a worker would, and records what it was asked.
import { answerPickedFile, type PickedFile } from "../model-import";

export class InlineModelCheckWorker {
  static readonly made: InlineModelCheckWorker[] = [];
  /** Whether the next workers fail to run, as a worker whose script cannot load does. */
  static failing = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { message: string; preventDefault(): void }) => void) | null = null;
  terminated = false;

  constructor() {
    InlineModelCheckWorker.made.push(this);
  }

  postMessage(file: PickedFile): void {
    if (InlineModelCheckWorker.failing) {
      setTimeout(() => this.onerror?.({ message: "the worker's script could not be loaded", preventDefault: () => {} }), 0);
      return;
    }
    void answerPickedFile(file).then((data) => {
      if (!this.terminated) this.onmessage?.({ data });
    });
  }

  terminate(): void {
    this.terminated = true;
  }
}
