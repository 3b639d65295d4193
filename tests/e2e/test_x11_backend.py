"""The program asks for GTK's X11 backend itself: started where the environment prefers Wayland (as
from a desktop file in a Wayland session), its windows still open on X11, where input capture reads.
"""
from harness import App, check, require_display

require_display()
app = App()
app.env["GDK_BACKEND"] = "wayland"
app.env["WAYLAND_DISPLAY"] = "wayland-vellora-test"  # no such compositor: a Wayland-only start fails
with app:
    app.wait_window("avatar")
    check(app.running(), "the program ended")
print("ok")
