"""The avatar window: undecorated, 460x460, titled "Vellora", kept above, transparent; the settings window opens too."""
import re

from harness import App, check, geometry, require_display, run

require_display()
with App() as app:
    avatar = app.wait_window("avatar")
    app.wait_log("avatar", "first-script")
    size = geometry(avatar)
    check((size["Width"], size["Height"]) == (460, 460), f"avatar size {size}")
    props = run("xprop", "-id", avatar, "WM_NAME", "_NET_WM_STATE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS")
    check('WM_NAME(STRING) = "Vellora"' in props or 'WM_NAME(UTF8_STRING) = "Vellora"' in props, props)
    check("_NET_WM_STATE_ABOVE" in props, f"not kept above: {props}")
    # Motif hints: flags, functions, decorations (third field 0 = no frame); the WM adds no frame extents.
    motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (\w+), (\w+), (\w+)", props)
    check(motif and int(motif.group(1), 0) & 2 and int(motif.group(3), 0) == 0, f"decorated: {props}")
    extents = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = ([\d, ]+)", props)
    check(not extents or set(extents.group(1).replace(" ", "").split(",")) == {"0"}, f"frame: {props}")
    # A 32-bit (ARGB) visual makes the background transparent.
    check("Depth: 32" in run("xwininfo", "-id", avatar), "avatar window is not 32-bit")

    settings = app.wait_window("settings")
    size = geometry(settings)
    check((size["Width"], size["Height"]) == (980, 680), f"settings size {size}")
print("ok")
