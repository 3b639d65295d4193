"""A flood of keys does not stall the program: 10,000 press/release pairs a second through XTest for
5 s while the second-launch socket measures how long the main loop takes to answer. The main loop
keeps answering, the avatar page keeps getting key records until the flood ends, and what was typed
has reached it soon after the end: a key typed right after the flood (F14) arrives by then. Before the
fix the main loop took up to 2.5 s to answer and records kept coming for 9 to 35 s; the limits here
stay well clear of both and of what a busy machine adds, and bench/input/flood_figures.py measures
the figures themselves (about 100 ms and a second on a quiet machine). The keys go to another
program's window, as they would to a game."""
import os
import time

from harness import HERE, App, check, require_display, wait_for
from main_loop_probe import MainLoopProbe, lock_file_ready, percentile
from xtest_keys import F14, KeyboardElsewhere, KeyFlood

require_display()

PAIRS_PER_SECOND = 10000
SECONDS = 5.0


def reports(app):
    """(monotonic seconds, records, key records) per report of the page."""
    found = []
    for stamp, _, text in app.entries("avatar"):
        if text.startswith("input "):
            _, records, keys = text.split()
            found.append((stamp / 1000.0, int(records), int(keys)))
    return found


app = App(pages=os.path.join(HERE, "input_pages"))
app.write_config({"openSettingsOnStart": False})
with app:
    app.wait_log("avatar", "listening")
    keys = KeyFlood()
    try:
        with KeyboardElsewhere():
            # The capture runs and reaches the page before the flood starts.
            wait_for("a tap to reach the page", lambda: (keys.tap(), reports(app))[1], timeout=30)
            wait_for("the second-launch socket", lambda: lock_file_ready(app.data_folder()))
            with MainLoopProbe(app.data_folder()) as probe:
                wait_for("the main loop's first answers", lambda: len(probe.answers) >= 10)
                began = time.monotonic()
                sent = keys.flood(PAIRS_PER_SECOND, SECONDS)
                ended = time.monotonic()
                keys.tap(F14)
                marker = wait_for("the key typed after the flood to reach the page",
                                  lambda: next((e[0] / 1000.0 for e in app.entries("avatar")
                                                if e[2].startswith("marker ")), None), timeout=90)
                answers = probe.between(began, max(marker, ended + 1.0))
    finally:
        keys.close()
    found = reports(app)

    late = marker - ended
    in_last_second = [r for r in found if ended - 1.0 <= r[0] <= ended]
    slowest = max(answers)
    print(f"{sent} pairs in {ended - began:.1f} s; page got {found[-1][1]} records ({found[-1][2]} keys), "
          f"the key after it {late:+.2f} s after its end; main loop answered {len(answers)} times in "
          f"min {min(answers) * 1000:.1f} / median {percentile(answers, 0.5) * 1000:.1f} / "
          f"max {slowest * 1000:.1f} ms")
    check(late <= 4.0, f"key records kept arriving {late:.1f} s after the flood ended")
    check(in_last_second, "no key records reached the page in the flood's last second")
    check(slowest <= 1.5, f"the main loop took {slowest * 1000:.0f} ms to answer during the flood")
print("ok")
