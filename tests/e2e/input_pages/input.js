// Counts the input records that reach the avatar page (one object or an array of them per event)
// and reports the running total as records come, at most every 50 ms, and once more when they stop;
// the press of F14, which the test types last, is reported at once.
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });

let records = 0;
let keys = 0;
let reported = 0;
let reportedAt = 0;
function report() {
  if (records === reported) return;
  reported = records;
  reportedAt = performance.now();
  log(`input ${records} ${keys}`);
}
await ipc.listen("vask://input", (event) => {
  const payload = event.payload;
  for (const record of Array.isArray(payload) ? payload : [payload]) {
    records++;
    if (record && record.t === "k") keys++;
    if (record && record.t === "k" && record.code === "F14" && record.down) log(`marker ${records} ${keys}`);
  }
  // From here, not only from a timer: a page kept busy by a flood of events may run no timer.
  if (performance.now() - reportedAt >= 50) report();
});
setInterval(report, 50);
await log("listening");
