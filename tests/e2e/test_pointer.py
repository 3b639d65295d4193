"""The pointer on the avatar window: a press on the stage drags the window (start_dragging with the
button press still held), a quick click does not (the page's request comes after the release), and
click-through (an empty input shape) lets clicks fall through to what lies below."""
import os
import time

from harness import App, WindowBelow, check, geometry, require_display, run, wait_for

require_display()
app = App()
# The application starts with click-through on (the setting's default); this test needs the
# avatar window to take the pointer first.
settings = os.path.join(app.env["XDG_DATA_HOME"], "app.vellora.desktop")
os.makedirs(settings, mode=0o700)
with open(os.path.join(settings, "config.json"), "w") as f:
    f.write('{"clickThrough": false}')
with app:
    avatar = app.wait_window("avatar")
    app.wait_log("avatar", "listening")
    run("xdotool", "windowmove", "--sync", avatar, "100", "100")
    at = lambda g: (g["Absolute upper-left X"], g["Absolute upper-left Y"])  # noqa: E731
    before = wait_for("the window at (100, 100)", lambda: (lambda g: g if at(g) == (100, 100) else None)(geometry(avatar)))
    x, y = before["Absolute upper-left X"] + 230, before["Absolute upper-left Y"] + 230

    # A quick click: the page's drag request arrives with the button already up and is refused, so
    # the window does not follow the pointer afterwards (the drag below starts from where it was).
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "click", "1")
    answer = wait_for("the click's drag request answered",
                      lambda: next((e[2] for e in app.entries("avatar") if e[2].startswith("drag-")), None))
    check(answer.startswith("drag-fail"), f"a click started a drag: {answer}")
    x, y = x + 40, y + 40
    run("xdotool", "mousemove", "--sync", str(x), str(y))

    run("xdotool", "mousedown", "1")
    app.wait_log("avatar", "drag-started")
    for step in range(1, 11):
        run("xdotool", "mousemove", str(x + 20 * step), str(y + 10 * step))
        time.sleep(0.03)
    run("xdotool", "mouseup", "1")

    def dragged():
        now = geometry(avatar)
        dx = now["Absolute upper-left X"] - before["Absolute upper-left X"]
        dy = now["Absolute upper-left Y"] - before["Absolute upper-left Y"]
        return now if abs(dx - 200) <= 10 and abs(dy - 100) <= 10 else None

    # By the drag alone: had the click started a move, the pointer's way to the drag would add to it.
    moved = wait_for("the window to follow the drag by (200, 100)", dragged)

    # The page turns click-through on at its third press; then a click falls through to the window below.
    moved_x, moved_y = moved["Absolute upper-left X"] + 230, moved["Absolute upper-left Y"] + 230
    run("xdotool", "mousemove", "--sync", str(moved_x), str(moved_y), "click", "1")
    wait_for("a click to reach the page", lambda: len([e for e in app.entries("avatar") if e[2] == "pressed"]) == 3)
    app.wait_log("avatar", "click-through-on")
    with WindowBelow(moved_x, moved_y) as below:
        run("xdotool", "click", "1")
        wait_for("the click to fall through to the window below", below.clicked)
    presses = [e for e in app.entries("avatar") if e[2] == "pressed"]
    check(len(presses) == 3, f"a click reached the page through click-through: {len(presses)} presses")
print("ok")
