// A stand-in for the model check's worker where there are no workers (Node, jsdom): it answers on a
// later turn, as a worker would, and records what it was asked.
import { answerPickedFile, type PickedFile } from "../model-import";

export class InlineModelCheckWorker {
  static readonly made: InlineModelCheckWorker[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: unknown = null;
  terminated = false;

  constructor() {
    InlineModelCheckWorker.made.push(this);
  }

  postMessage(file: PickedFile): void {
    void answerPickedFile(file).then((data) => {
      if (!this.terminated) this.onmessage?.({ data });
    });
  }

  terminate(): void {
    this.terminated = true;
  }
}
