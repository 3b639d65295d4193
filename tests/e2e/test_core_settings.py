"""Settings changes from a page reach the windows: the tracker window comes with tracking on, a zoom
of 1.5 resizes the avatar window keeping its bottom-right corner, click-through follows the setting,
and every window receives "vask://config" with the whole document."""
import json
import os

from harness import HERE, App, WindowBelow, check, click_at, click_until, geometry, require_display, run, wait_for

require_display()
PAGES = os.path.join(HERE, "core_pages")


def configs(app, window):
    return [json.loads(text[len("config "):]) for _, _, text in app.entries(window) if text.startswith("config ")]


with App(pages=PAGES) as app:
    avatar = app.wait_window("avatar")
    app.wait_log("settings", "patched")
    app.wait_log("settings", "zoomed 1.5")

    # Every window, the tracker included, got the document with the new zoom.
    for window in ("avatar", "settings", "tracker"):
        wait_for(f"{window} config", lambda: any(c.get("zoom") == 1.5 for c in configs(app, window)))
    last = configs(app, "avatar")[-1]
    check(list(last) == ["clickThrough", "tracking", "zoom"], f"document order {last}")
    with open(os.path.join(app.env["XDG_DATA_HOME"], "app.vellora.desktop", "config.json")) as f:
        check(json.load(f) == last, "the file and the event differ")

    # Placed bottom-right at 460 (24 and 72 pixels from the screen's edges), then resized to 690
    # around the same bottom-right corner.
    screen = run("xdotool", "getdisplaygeometry").split()
    width, height = int(screen[0]), int(screen[1])
    size = wait_for("resize", lambda: (lambda g: g if g["Width"] == 690 else None)(geometry(avatar)))
    check(size["Height"] == 690, f"avatar {size}")
    right = size["Absolute upper-left X"] + size["Width"]
    bottom = size["Absolute upper-left Y"] + size["Height"]
    check((right, bottom) == (width - 24, height - 72), f"corner moved: {size} on {width}x{height}")

    # Click-through off: a click reaches the page, which turns click-through back on; then a click falls
    # through the avatar window to the window below it.
    centre_x, centre_y = right - 345, bottom - 345
    click_until("a click on the page while click-through is off", centre_x, centre_y,
                lambda: any(text.startswith("mousedown ") for _, _, text in app.entries("avatar")))
    wait_for("click-through on", lambda: any(c.get("clickThrough") is True for c in configs(app, "avatar")))
    with WindowBelow(centre_x, centre_y) as below:
        click_at(centre_x, centre_y)
        wait_for("the click to fall through to the window below", below.clicked)
print("ok")
