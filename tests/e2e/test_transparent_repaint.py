"""The transparent avatar window shows only the page's current frame: a block that moves across a
transparent page leaves nothing behind on the composited screen, where a renderer that paints each frame
over the last would leave a smear from start to end."""
import os
import shutil
import tempfile

from harness import HERE, App, check, geometry, require_display, run, wait_for

require_display()

# The block steps from the left edge to the right edge, one step a frame, then stays there.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><style>
  html, body { margin: 0; width: 100%; height: 100%; background: transparent; overflow: hidden; }
  #block { position: absolute; top: 40%; left: 0; width: 60px; height: 60px; background: #ff0000; }
</style></head><body><div id="block"></div><script type="module">
  import { log } from "./common.js";
  const block = document.getElementById("block");
  const end = innerWidth - 60;
  let left = 0;
  const step = () => {
    left = Math.min(end, left + 8);
    block.style.left = left + "px";
    if (left < end) requestAnimationFrame(step);
    else requestAnimationFrame(() => requestAnimationFrame(() => log("arrived")));
  };
  requestAnimationFrame(step);
</script></body></html>
"""


def red_columns(wid):
    """Which columns of the window, as seen on the root window, hold clearly red pixels."""
    box = geometry(wid)
    width, height = box["Width"], box["Height"]
    crop = f"{width}x{height}+{box['Absolute upper-left X']}+{box['Absolute upper-left Y']}"
    with tempfile.NamedTemporaryFile(suffix=".rgb") as raw:
        run("import", "-window", "root", "-crop", crop, "-depth", "8", f"rgb:{raw.name}", check=True)
        pixels = raw.read()
    columns = set()
    for i in range(0, min(len(pixels), width * height * 3), 3):
        if pixels[i] > 200 and pixels[i + 1] < 60 and pixels[i + 2] < 60:
            columns.add((i // 3) % width)
    return columns


pages = tempfile.mkdtemp(prefix="vellora-pages-")
for name in ("common.js", "settings.html", "tracker.html"):
    shutil.copy(os.path.join(HERE, "pages", name), pages)
with open(os.path.join(pages, "index.html"), "w") as f:
    f.write(PAGE)

try:
    app = App(pages=pages)
    app.write_config({"openSettingsOnStart": False})
    with app:
        wid = app.wait_window("avatar")
        app.wait_log("avatar", "arrived", timeout=40)
        # The compositor's copy may lag some frames behind the page.
        width = geometry(wid)["Width"]
        columns = wait_for("the block at the right edge",
                           lambda: (lambda found: found if found and max(found) >= width - 10 else None)(red_columns(wid)))
        check(min(columns) >= width - 80, f"red left behind from column {min(columns)} (window {width} wide)")
finally:
    shutil.rmtree(pages, ignore_errors=True)
print("ok")
