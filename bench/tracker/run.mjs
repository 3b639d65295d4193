// Benchmark of the tracker page's own work, run in Node through Vite's module loader:
//   cd ui && node ../bench/tracker/run.mjs [--rounds 30]
// 1. One processed camera frame (face mapping, filters, hand picking, gesture tracking, the emitted
//    frame serialised as the bridge does) with recorded detectors in place of the models.
// 2. One 128-sample block of the "vask-voice" worklet (pitch shifter at +5 semitones and lip-sync
//    analyser) at 48 kHz on a vowel-like signal; the block lasts 2.67 ms, the aim is under 0.27 ms.
// Each round times a batch of the subject and a batch of a fixed reference (a plain JavaScript
// kernel, 10,000 sine evaluations) back to back, so the ratio stays comparable on a busy machine.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";
import { moduleLoader } from "../page_browser.mjs";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");
const server = await moduleLoader(ui);
const { FrameProcessor } = await server.ssrLoadModule("/src/tracker/frame-processor.ts");
const { recordedDetectors, sampleFace } = await server.ssrLoadModule("/src/tracker/__fixtures__/recorded-detectors.ts");
const { initialStatus } = await server.ssrLoadModule("/src/tracker/records.ts");
const { DEFAULT_TRACKING } = await server.ssrLoadModule("/src/bridge/config.ts");
const { VoiceCore } = await server.ssrLoadModule("/src/voice-worklet/voice-core.ts");
await server.close();

const argument = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const ROUNDS = argument("--rounds", 30);

let sink = 0;
function reference() {
  let x = 0;
  for (let i = 0; i < 10_000; i++) x += Math.sin(i * 0.001);
  sink += x;
}

/** ms per call of `subject` (batches of `batch`) and of the reference, per round. */
function measure(subject, batch) {
  const own = [];
  const ref = [];
  for (let round = 0; round < ROUNDS + 3; round++) {
    let t = performance.now();
    for (let i = 0; i < batch; i++) subject();
    const a = (performance.now() - t) / batch;
    t = performance.now();
    for (let i = 0; i < 20; i++) reference();
    const b = (performance.now() - t) / 20;
    if (round >= 3) own.push(a), ref.push(b); // the first rounds warm up the JIT
  }
  return { own, ref, ratio: own.map((v, i) => v / ref[i]) };
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted[sorted.length - 1] };
};
const fmt = ({ min, median, max }, digits = 4) => `${min.toFixed(digits)} / ${median.toFixed(digits)} / ${max.toFixed(digits)}`;

// ---- 1. a processed camera frame ----
const status = initialStatus();
status.camera = "on";
let emittedBytes = 0;
const detectors = recordedDetectors({
  faces: [sampleFace(0.1), sampleFace(0.15), sampleFace(0.2)],
  hands: [{ wrists: [{ x: 0.3, y: 0.5 }, { x: 0.7, y: 0.45 }], gesture: "Thumb_Up" }],
});
let clock = 0;
const frames = new FrameProcessor(status, {
  emit: (frame) => (emittedBytes += JSON.stringify(frame).length),
  raiseGesture: () => undefined,
  now: () => clock,
});
const video = { readyState: 4, currentTime: 0, videoWidth: 640, videoHeight: 480 };
const tracking = structuredClone(DEFAULT_TRACKING);
const frame = () => {
  clock += 33;
  video.currentTime += 1 / 30;
  frames.process(video, tracking, detectors);
  detectors.stamps.face.length = 0;
  detectors.stamps.hands.length = 0;
};

// ---- 2. a worklet block ----
const RATE = 48000;
const core = new VoiceCore(RATE);
core.receive({ ratio: 2 ** (5 / 12), gain: 1 });
const signal = new Float32Array(RATE);
for (let i = 0; i < signal.length; i++) {
  let x = 0;
  for (let h = 1; h <= 8; h++) x += Math.sin((2 * Math.PI * 150 * h * i) / RATE) / h;
  signal[i] = x * 0.1;
}
const outputs = [[new Float32Array(128), new Float32Array(128)]];
let offset = 0;
const block = () => {
  core.process([[signal.subarray(offset, offset + 128)]], outputs);
  offset = (offset + 128) % (signal.length - 128);
};

const frameRun = measure(frame, 2000);
const blockRun = measure(block, 5000);
console.log(`rounds: ${ROUNDS}; min / median / max`);
console.log(`reference kernel (10,000 sines):        ${fmt(stats(frameRun.ref.concat(blockRun.ref)), 3)} ms`);
console.log(`tracker, one processed frame:           ${fmt(stats(frameRun.own))} ms   ratio to reference ${fmt(stats(frameRun.ratio), 3)}`);
console.log(`worklet, one 128-sample block (48 kHz): ${fmt(stats(blockRun.own))} ms   ratio to reference ${fmt(stats(blockRun.ratio), 3)}`);
console.log(`worklet block as a share of its 2.67 ms: ${(stats(blockRun.own).median / (128 / RATE * 1000) * 100).toFixed(2)} % (median)`);
if (sink === 42 || emittedBytes < 0) console.log("");
