"""Slow network work does not hold up the rest of the application: with twenty catalogue pictures that
the fake maker's service answers only after 20 s, a settings change and reading a character answer
while every picture is still pending, and quitting ends the program without waiting for them."""
import os

from harness import HERE, App, check, require_display
from maker_service_support import MakerService

require_display()

data = {
    "accounts": [{"email": "a@example.test", "password": "pw-a", "library": [
        {"id": "fox", "version": "1", "package": "vask.fox", "body": {"magic": "PK", "size": 5000}}]}],
    "pictures": {"slow": {"preview": {"size": 1000, "delay": 20}}},
}


def milliseconds(app, name):
    """How long the page's command took, from its log line "<name> <ms>"."""
    answer = app.wait_log_prefix("avatar", name + " ", timeout=60)[len(name) + 1:]
    check(answer.isdigit(), f"{name}: {answer}")
    return int(answer)


with MakerService(data) as service:
    app = App(pages=os.path.join(HERE, "slow_service_pages"))
    service.point(app)
    app.write_config({"openSettingsOnStart": False})
    with app:
        app.wait_log("avatar", "ready", timeout=60)
        set_config = milliseconds(app, "set_config")
        read_character = milliseconds(app, "read_character")
        app.wait_log("avatar", "quitting")
        # The deadline is a failure limit only: what counts is that no picture answered before the end.
        check(app.wait_exit(timeout=60) == 0, "quit_app did not end the program with code 0")
        answered = [text for _, _, text in app.entries("avatar") if text.startswith("picture")]
        check(answered == [], f"pictures answered before the program ended: {answered}")
        print(f"with 20 pictures pending: set_config {set_config} ms, read_character {read_character} ms")
print("ok")
