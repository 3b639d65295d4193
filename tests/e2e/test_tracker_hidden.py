"""The tracker window in the real web view with WebKit's mock camera and microphone, and recorded
face and hand observations in place of the models: the camera starts and stops with the settings, a
later camera choice wins over a slower earlier one with only its stream left open, a held gesture
reaches the rules, the status reaches the other windows every second, and the hidden window (an
unmanaged window off every screen) keeps processing camera frames and sending lip-sync frames for a
whole minute."""
from harness import check, hidden_window, require_display, wait_for
from tracker_support import build_pages, marker, seconds, statuses, tracker_app

require_display()

RULE = {"id": "g", "name": "g", "enabled": True, "trigger": {"kind": "gesture", "name": "thumb_up"},
        "who": "everyone", "cooldown": 0, "actions": [{"type": "expression", "id": "happy", "seconds": 3}]}

app = tracker_app(build_pages(), "standin", rules=[RULE])
with app:
    app.wait_log("settings", "camera on", timeout=60)
    app.wait_log("settings", "switched", timeout=60)

    # Only the later choice, the second mock camera, stays open; the first was opened late and closed.
    # The tracker logs its streams after the settings page saw the switch, so wait for them.
    def streams():
        events = [text for _, _, text in app.entries("tracker") if text.startswith(("open video", "stop video"))]
        open_now = {}
        for text in events:
            label = text.split(" ", 2)[2]
            open_now[label] = open_now.get(label, 0) + (1 if text.startswith("open") else -1)
        return events, {label for label, n in open_now.items() if n > 0}

    try:
        wait_for("only the second camera open", lambda: streams()[1] == {"Mock video device 2"}, timeout=30)
    except AssertionError:
        check(False, f"streams: {streams()[0]}")
    events = streams()[0]
    check("open video Mock video device 1" in events, f"the slow request never answered: {events}")

    # A held thumbs-up went through trigger_event to the rules, which sent the expression.
    wait_for("the gesture's expression", lambda: any(
        text.startswith("command ") and '"expression"' in text for _, _, text in app.entries("avatar")))

    app.wait_log("settings", "calibrated -0.200")

    start = marker(app, "settings", "hidden minute start")
    hidden, info = hidden_window(app)
    check(hidden, f"the tracker window is on the screen or managed: {info}")
    end = app.wait_log("settings", "hidden minute end", timeout=90)[0]
    hidden, info = hidden_window(app)
    check(hidden, f"the tracker window came onto the screen: {info}")

    minute = seconds(app, start + 1000, end)
    check(len(minute) >= 55, f"{len(minute)} one-second counts in the minute")
    slow = [counts for _, counts in minute if counts["face"] < 10 or counts["voice"] < 20]
    check(not slow, f"seconds with few face or voice frames: {slow}")
    check(max(counts["mouth"] for _, counts in minute) > 0.05, "the mock microphone never opened the mouth")
    for window in ("avatar", "settings"):
        seen = statuses(app, window, start, end)
        gaps = [b[0] - a[0] for a, b in zip(seen, seen[1:])]
        check(len(seen) >= 55 and max(gaps) < 2500, f"{window}: {len(seen)} statuses, largest gap {max(gaps or [0])} ms")
        low = [s["fps"] for _, s in seen if s["fps"] < 10 or s["camera"] != "on" or not s["face"]]
        check(not low, f"{window}: statuses without steady tracking: {low}")
    last = statuses(app, "avatar", start, end)[-1][1]
    check(last["hands"] == 1 and last["mic"] == "on" and last["level"] > 0, f"status: {last}")
    check(len(last["devices"]["cameras"]) == 2 and last["devices"]["outputs"] == [], f"devices: {last['devices']}")

    # Camera off: one inactive face frame and the status says off; the microphone keeps the window.
    app.wait_log("settings", "camera off", timeout=20)
    app.wait_log("avatar", "inactive face")
    app.wait_log("settings", "done")
    app.wait_log("tracker", "stop video Mock video device 2")
print("ok")
