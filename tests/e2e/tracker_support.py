"""Shared by the tracker end-to-end tests: builds the tracker test pages and reads what they log."""
import json
import os
import re
import subprocess
import tempfile

from harness import HERE, App

UI = os.path.join(HERE, "..", "..", "ui")


def build_pages(with_tracker=True):
    """The test pages in a temporary folder; without tracker.html the real tracker page is served."""
    out = tempfile.mkdtemp(prefix="vellora-tracker-pages-")
    subprocess.run(["node", os.path.join(UI, "node_modules", "vite", "bin", "vite.js"), "build", "--config",
                    os.path.join(HERE, "tracker_page", "vite.config.mjs")],
                   cwd=UI, env=dict(os.environ, VELLORA_PAGE_OUT=out), check=True, timeout=180)
    if not with_tracker:
        os.remove(os.path.join(out, "tracker.html"))
    return out


def tracker_app(pages, scenario, **config):
    app = App(pages=pages)
    app.env["VELLORA_TEST_MOCK_CAPTURE"] = "1"
    app.write_config({"e2e": scenario, **config})
    return app


def statuses(app, window, since=0.0, until=float("inf")):
    """(ms, status) of every "vask://tracker-status" a window logged."""
    return [(t, json.loads(text[len("status "):])) for t, _, text in app.entries(window)
            if text.startswith("status ") and since <= t <= until]


def seconds(app, since=0.0, until=float("inf")):
    """The avatar page's frame counts per second: (ms, {face, hands, voice, mouth})."""
    out = []
    for t, _, text in app.entries("avatar"):
        if text.startswith("second ") and since <= t <= until:
            out.append((t, {k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", text)}))
    return out


def marker(app, window, text):
    return app.wait_log(window, text)[0]
