"""CPU of the tracker in the real application (WebKitGTK, mock camera and microphone, recorded
detectors in place of the models), per processed camera frame:

    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c \\
      'openbox & xcompmgr & sleep 0.5; python3 bench/tracker/webview.py'

The application runs with the end-to-end tracker pages. The microphone stays on throughout; the
camera runs for 20 s, then is off for 20 s. Every second the CPU time of the application and all its
web processes is sampled; the camera's cost per frame is (CPU/s with the camera − CPU/s without) /
frames processed per second, which takes everything else the same run does as the reference.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from tracker_support import build_pages, statuses, tracker_app  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def tree_cpu(root):
    """CPU seconds (user + system) of `root` and every process under it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append((int(entry), int(fields[11]) + int(fields[12])))
            except OSError:
                continue
    total, stack = 0, [root]
    with open(f"/proc/{root}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    while stack:
        for pid, ticks in children.get(stack.pop(), []):
            total += ticks
            stack.append(pid)
    return total / TICK


def spread(values):
    return f"{min(values):.2f} / {statistics.median(values):.2f} / {max(values):.2f}"


app = tracker_app(build_pages(), "bench")
with app:
    app.wait_log("settings", "phase camera", timeout=90)
    samples = []  # (ms on the log's clock, CPU seconds)
    while not any(text == "phase end" for _, _, text in app.entries("settings")):
        samples.append((time.clock_gettime(time.CLOCK_MONOTONIC) * 1000, tree_cpu(app.process.pid)))
        time.sleep(1)
    marks = {text: t for t, _, text in app.entries("settings") if text.startswith("phase ")}

    def per_second(start, end):
        window = [(t, c) for t, c in samples if start <= t <= end]
        return [(c2 - c1) / ((t2 - t1) / 1000) * 100 for (t1, c1), (t2, c2) in zip(window, window[1:])]

    camera = per_second(marks["phase camera"], marks["phase idle"] - 3000)
    idle = per_second(marks["phase idle"], marks["phase end"])
    fps = [s["fps"] for _, s in statuses(app, "avatar", marks["phase camera"], marks["phase idle"] - 3000)]
    frame_ms = (statistics.median(camera) - statistics.median(idle)) * 10 / statistics.median(fps)
    print("min / median / max, per second")
    print(f"CPU with the camera (% of one core):    {spread(camera)}")
    print(f"CPU without it (reference, same run):   {spread(idle)}")
    print(f"frames processed per second:            {spread(fps)}")
    print(f"camera's CPU per processed frame:       {frame_ms:.2f} ms (median difference / median frames)")
    print(f"ratio camera / reference:               {statistics.median(camera) / statistics.median(idle):.2f}")
