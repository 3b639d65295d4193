// Reads a picked file in a worker of its own, which checks a VRM model there, ended once it answers.
import { UNREADABLE } from "../../../avatar3d/model-check";
import { answerPickedFile, type PickedFile, type PickedFileReply } from "./model-import";

/** Far above what reading and checking the largest model takes on a busy machine; a worker still busy then is ended. */
const READ_TIME_LIMIT_MS = 60_000;

/**
 * The file's bytes and, for a VRM model, what to import it as or why not. A worker that cannot run
 * leaves the reading to the page, slower to answer but not refusing a good file.
 */
export function readPickedFileOffThread(file: PickedFile): Promise<PickedFileReply> {
  return new Promise((resolve) => {
    const worker = new Worker(new URL("./model-check.worker.ts", import.meta.url), { type: "module" });
    const end = (reply: PickedFileReply | Promise<PickedFileReply>) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(reply);
    };
    const timer = setTimeout(() => end({ bytes: new Uint8Array(0), error: UNREADABLE }), READ_TIME_LIMIT_MS);
    worker.onmessage = (event: MessageEvent<PickedFileReply>) => end(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      console.error("the model check's worker failed:", event.message);
      end(answerPickedFile(file));
    };
    worker.postMessage(file);
  });
}
