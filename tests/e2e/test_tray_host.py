"""The tray icon reaches a tray host that starts after the program, even one that refuses the first
registration (AppIndicator alone never tries again), and reaches it again when the host comes back;
the menu of the icon made anew still works."""
import os

from harness import HERE, App, check, require_display, require_pygobject, wait_for

require_display()
require_pygobject()
from tray import Menu, Watcher  # noqa: E402


def taken_menu(watcher):
    name, path = wait_for("the tray item", lambda: watcher.items and watcher.items[-1], timeout=30)
    menu = wait_for("the menu", lambda: Menu(watcher, name, path))
    items = wait_for("the menu items", lambda: menu.items() if len(menu.items()) >= 6 else None)
    check([label for _, label, _ in items] == LABELS, f"menu {items}")
    return menu


def resets(app):
    return sum(1 for _, _, text in app.entries("avatar") if text.startswith("input "))


LABELS = ["Cài đặt…", None, "Bấm xuyên qua nhân vật", "Tạm dừng đọc thao tác", None, "Thoát Vellora"]
with App(pages=os.path.join(HERE, "core_tray_pages")) as app:
    app.wait_window("avatar")
    app.wait_log("avatar", "listening")  # well after the tray was built
    late = Watcher(refuse=1)
    taken_menu(late).click("Tạm dừng đọc thao tác")
    wait_for("the pause item's reset", lambda: resets(app) == 1)
    late.stop()

    back = Watcher()
    taken_menu(back).click("Tạm dừng đọc thao tác")
    wait_for("the resume item's reset", lambda: resets(app) == 2)
    back.stop()
print("ok")
