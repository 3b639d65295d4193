"""The README's first command: `scripts/run` builds what the program needs and opens the avatar window.

Runs from the test's build folder, which is already built, so the build step must find nothing to do:
it must neither configure the folder again nor rebuild anything.
"""
import os

from harness import App, check, geometry, require_display

require_display()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

with App(pages=None, command=[os.path.join(ROOT, "scripts", "run")]) as app:
    # BUILD_DIR and BUILD_TYPE come from the test's own build (ctest sets them).
    avatar = app.wait_window("avatar", timeout=90)
    size = geometry(avatar)
    check((size["Width"], size["Height"]) == (460, 460), f"avatar window is {size['Width']}x{size['Height']}")
    check(app.running(), "the program ended")
    output = app.output_text()
    check("Configuring" not in output and "Linking" not in output, f"scripts/run rebuilt the folder:\n{output[-2000:]}")
print("ok")
