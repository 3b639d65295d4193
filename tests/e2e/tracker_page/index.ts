// Stands in for the avatar window: counts the tracking frames it receives each second and logs the
// tracker's status, inactive frames and character commands as they come.
import { EVENTS, emitEvent, listenEvent } from "../../../ui/src/bridge";
import type { TrackerStatus, TrackingFrame } from "../../../ui/src/tracker";
import { log } from "./log";

const counts = { face: 0, hands: 0, voice: 0, opened: 0 };
let loudest = 0;

await listenEvent<TrackingFrame>(EVENTS.tracking, (frame) => {
  if (!frame.active) return void log(`inactive ${frame.source}`);
  counts[frame.source] += 1;
  if (frame.source === "voice") loudest = Math.max(loudest, frame.params.mouthOpen ?? 0);
});
await listenEvent<TrackerStatus>(EVENTS.trackerStatus, (status) => void log("status " + JSON.stringify(status)));
await listenEvent(EVENTS.command, (command) => void log("command " + JSON.stringify(command)));
await listenEvent("e2e-ping", () => void emitEvent("e2e-pong", {}));
setInterval(() => {
  void log(`second face=${counts.face} hands=${counts.hands} voice=${counts.voice} mouth=${loudest.toFixed(3)}`);
  Object.assign(counts, { face: 0, hands: 0, voice: 0 });
  loudest = 0;
}, 1000);
