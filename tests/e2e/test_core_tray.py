"""The tray menu as a desktop panel sees it: the test stands in for the panel's StatusNotifier watcher,
reads the application's menu over D-Bus (dbusmenu) and clicks its items. Labels start in Vietnamese;
"Pause input" sends the reset input event on pause and on resume; the click-through item turns
click-through off through the settings (saved, sent to the pages, clicks reach the avatar) and back on."""
import json
import os

from harness import (HERE, App, WindowBelow, check, click_at, click_until, geometry, require_display,
                     require_pygobject, wait_for)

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
    click_until("a click on the page", x, y,
                lambda: any(t.startswith("mousedown ") for _, _, t in app.entries("avatar")))

    # And back on: clicks pass through again, to the window below.
    menu.click("Bấm xuyên qua nhân vật")
    wait_for("click-through on", lambda: configs(app)[-1].get("clickThrough") is True)
    check(menu.items()[2][2] == 1, "click-through item not checked")
    with WindowBelow(x, y) as below:
        click_at(x, y)
        wait_for("the click to fall through to the window below", below.clicked)
watcher.loop.quit()
print("ok")
