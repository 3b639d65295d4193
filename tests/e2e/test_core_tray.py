"""The tray menu as a desktop panel sees it: the test stands in for the panel's StatusNotifier watcher,
reads the application's menu over D-Bus (dbusmenu) and clicks its items. Labels start in Vietnamese;
"Pause input" sends the reset input event on pause and on resume; the click-through item turns
click-through off through the settings (saved, sent to the pages, clicks reach the avatar) and back on."""
import json
import os
import time

from harness import HERE, App, check, geometry, require_display, require_pygobject, run, wait_for

require_display()
require_pygobject()
from tray import Menu, Watcher  # noqa: E402


def configs(app):
    return [json.loads(text[7:]) for _, _, text in app.entries("avatar") if text.startswith("config ")]


def inputs(app):
    return [json.loads(text[6:]) for _, _, text in app.entries("avatar") if text.startswith("input ")]


watcher = Watcher()
with App(pages=os.path.join(HERE, "core_tray_pages")) as app:
    avatar = app.wait_window("avatar")
    app.wait_log("avatar", "listening")
    name, path = wait_for("the tray item", lambda: watcher.items and watcher.items[-1])
    menu = wait_for("the menu", lambda: Menu(watcher, name, path))
    items = wait_for("the menu items", lambda: menu.items() if len(menu.items()) >= 6 else None)
    labels = [label for _, label, _ in items]
    check(labels == ["Cài đặt…", None, "Bấm xuyên qua nhân vật", "Tạm dừng đọc thao tác", None, "Thoát Vellora"],
          f"menu {labels}")
    check(items[2][2] == 1 and items[3][2] == 0, f"check marks {items}")

    menu.click("Tạm dừng đọc thao tác")
    wait_for("reset on pause", lambda: len(inputs(app)) == 1)
    menu.click("Tạm dừng đọc thao tác")
    wait_for("reset on resume", lambda: len(inputs(app)) == 2)
    check(all(list(event) == ["t", "ts"] and event["t"] == "reset" for event in inputs(app)), f"{inputs(app)}")

    # Click-through off from the tray: saved, sent to the pages, and the avatar takes clicks.
    menu.click("Bấm xuyên qua nhân vật")
    wait_for("the document", lambda: any(c.get("clickThrough") is False for c in configs(app)))
    config_file = os.path.join(app.env["XDG_DATA_HOME"], "app.vellora.desktop", "config.json")
    with open(config_file) as f:
        check(json.load(f) == {"clickThrough": False}, "config.json")
    check(menu.items()[2][2] == 0, "click-through item still checked")
    size = geometry(avatar)
    x, y = size["Absolute upper-left X"] + size["Width"] // 2, size["Absolute upper-left Y"] + size["Height"] // 2
    for attempt in range(5):  # the window manager may take a first click for itself
        run("xdotool", "mousemove", "--sync", str(x + attempt), str(y), "click", "1")
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline and not any(t == "mousedown 1" for _, _, t in app.entries("avatar")):
            time.sleep(0.05)
        if any(t == "mousedown 1" for _, _, t in app.entries("avatar")):
            break
    app.wait_log("avatar", "mousedown 1", timeout=2)

    # And back on: clicks pass through again.
    menu.click("Bấm xuyên qua nhân vật")
    wait_for("click-through on", lambda: configs(app)[-1].get("clickThrough") is True)
    check(menu.items()[2][2] == 1, "click-through item not checked")
    time.sleep(0.3)
    presses = sum(1 for _, _, t in app.entries("avatar") if t.startswith("mousedown"))
    run("xdotool", "mousemove", "--sync", str(x + 7), str(y), "click", "1")
    time.sleep(1.0)
    check(sum(1 for _, _, t in app.entries("avatar") if t.startswith("mousedown")) == presses,
          "a click reached the page through click-through")
watcher.loop.quit()
print("ok")
