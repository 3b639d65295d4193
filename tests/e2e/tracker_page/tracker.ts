// The tracker program with recorded detectors in place of the models: a face turned a little and a
// thumbs-up in every frame. Camera streams are logged as they open and stop, and a request for the
// first mock camera is held back 1.5 s, so that a later choice overtakes it.
import { recordedDetectors, sampleFace } from "../../../ui/src/tracker/__fixtures__/recorded-detectors";
import { startTracker } from "../../../ui/src/tracker/tracker";
import { log, sleep } from "./log";

const media = navigator.mediaDevices;
const open = media.getUserMedia.bind(media);
media.getUserMedia = async (constraints?: MediaStreamConstraints) => {
  const video = constraints?.video as MediaTrackConstraints | undefined;
  const exact = (video?.deviceId as { exact?: string } | undefined)?.exact;
  if (exact) {
    const device = (await media.enumerateDevices()).find((d) => d.deviceId === exact);
    if (device?.label === "Mock video device 1") await sleep(1500);
  }
  const stream = await open(constraints);
  for (const track of stream.getVideoTracks()) void log(`open video ${track.label}`);
  return stream;
};
// On the prototype: a track's script object may be collected and made anew, losing own properties.
const stop = MediaStreamTrack.prototype.stop;
MediaStreamTrack.prototype.stop = function (this: MediaStreamTrack) {
  if (this.kind === "video" && this.readyState === "live") void log(`stop video ${this.label}`);
  stop.call(this);
};

void startTracker({
  loadDetectors: async () =>
    recordedDetectors({ faces: [sampleFace(0.2)], hands: [{ wrists: [{ x: 0.3, y: 0.5 }], gesture: "Thumb_Up" }] }),
});
