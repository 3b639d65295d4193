#!/usr/bin/env python3
"""Import of a 150 MB VRM model through the page command channel of the real application, as the
settings page imports one: time from the page's call to its answer, and the back end's peak resident
memory during the import (VmHWM of the vellora process after resetting it just before the import,
minus its resident memory at that moment; web processes excluded), as a share of the file size.
Reference in the same run: "cp" of the same file into the same folder, with and without "sync" of
the copy (the import flushes its file to the disk before it answers).

Most of the time is WebKit's own: it hands a page's request body to the application's scheme handler
at some 20 MB/s here. The back end reads the body from the main loop a piece at a time, spools it to
an unnamed file and copies it into place; WebKit keeps its own copy of the body until the answer.

Needs the test program, vellora-test (VELLORA_TESTS=ON): the pages come from a temporary folder (VELLORA_TEST_PAGES).

usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bench/library/import_bench.py
       [--runs 5] [--megabytes 150] [--binary build/src/vellora-test]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script type="module">
const ipc = window.__VELLORA_IPC__;
const log = (line) => ipc.invoke("__test_log", { line });
const runs = RUNS;
const body = new Uint8Array(await (await fetch("/model.vrm")).arrayBuffer());
for (let i = 0; i < runs; i++) {
  await log(`before ${i}`);
  await new Promise((resolve) => setTimeout(resolve, 1500));  // the bench resets the peak meanwhile
  const start = performance.now();
  await ipc.invoke("import_character", body, { headers: { "x-vask-id": `vrm.bench-${i}`, "x-vask-name": "Bench" } });
  await log(`done ${i} ${(performance.now() - start).toFixed(1)}`);
}
</script></body></html>"""


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def spread(values):
    values = sorted(values)
    return f"min {values[0]:8.2f}  median {statistics.median(values):8.2f}  max {values[-1]:8.2f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=150)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "vellora-test"))
    options = parser.parse_args()
    os.environ["VELLORA_BIN"] = options.binary
    from harness import App, wait_for  # noqa: E402  (after VELLORA_BIN is set)

    size = options.megabytes * 1000 * 1000
    pages = tempfile.mkdtemp(prefix="vellora-import-bench-")
    with open(os.path.join(pages, "index.html"), "w") as f:
        f.write(PAGE.replace("RUNS", str(options.runs)))
    model = os.path.join(pages, "model.vrm")
    with open(model, "wb") as f:
        f.write(b"glTF" + os.urandom(size - 4))

    app = App(pages=pages)
    app.write_config({"openSettingsOnStart": False})
    times, peaks = [], []
    with app:
        pid = app.process.pid
        for i in range(options.runs):
            app.wait_log("avatar", f"before {i}", timeout=120)
            with open(f"/proc/{pid}/clear_refs", "w") as f:
                f.write("5")  # the peak (VmHWM) starts again from the current size
            base = status_kib(pid, "VmRSS")
            done = wait_for(f"import {i}", lambda: next(
                (t for _, _, t in app.entries("avatar") if t.startswith(f"done {i} ")), None), timeout=300)
            peaks.append((status_kib(pid, "VmHWM") - base) * 1024 / size)
            times.append(float(done.split()[2]) / 1000)
        stored = os.path.join(app.data_folder(), "characters", "vrm.bench-0.vask")
        assert os.path.getsize(stored) == size, "the stored file differs in size"

        copies, synced = [], []
        target = os.path.join(app.data_folder(), "characters", "copy.vrm")
        for _ in range(options.runs):
            start = time.monotonic()
            subprocess.run(["cp", model, target], check=True)
            copies.append(time.monotonic() - start)
            os.remove(target)
            start = time.monotonic()
            subprocess.run(["cp", model, target], check=True)
            subprocess.run(["sync", target], check=True)
            synced.append(time.monotonic() - start)
            os.remove(target)
    subprocess.run(["rm", "-rf", pages])

    print(f"import of a {options.megabytes} MB VRM, {options.runs} runs")
    print(f"  import (page call to answer)   {spread(times)} s")
    print(f"  reference cp                   {spread(copies)} s")
    print(f"  reference cp + sync            {spread(synced)} s")
    print(f"  import / cp                    {spread([t / c for t, c in zip(times, copies)])}")
    print(f"  import / (cp + sync)           {spread([t / c for t, c in zip(times, synced)])}")
    print(f"  back-end peak growth / size    {spread(peaks)}")


if __name__ == "__main__":
    main()
