// Reads a picked file off the settings page's thread and checks it when it is a VRM model: reading a
// large file and a large model's document takes seconds, and the page must go on answering
// meanwhile. The bytes go back to the page without a copy.
import { answerPickedFile, type PickedFile } from "./model-import";

self.onmessage = async (event: MessageEvent<PickedFile>) => {
  const reply = await answerPickedFile(event.data);
  (self as unknown as Worker).postMessage(reply, [reply.bytes.buffer]);
};
