"""The default 3D character in the real application, from a fresh data folder: Miso 3D shows at its
desk without a fallback message (a screenshot lands in the build folder), its hands follow key presses
sent through XTest, and MCP tools change what get_character reports: an expression, an outfit and a
design."""
from harness import check, require_display, run, wait_for
from mcp_support import app_with_mcp, character, mcp_token, reported, tool
from screenshots import changed, screenshot

require_display()

app, port = app_with_mcp()
with app:
    avatar = app.wait_window("avatar")
    token = mcp_token(app)
    state = wait_for("a reported character", lambda: reported(port, token), timeout=60)
    check(state["character"]["id"] == "vask.miso3d", f"shown: {state['character']}")
    check(state["error"] is None, f"error: {state['error']}")
    check(len(state["params"]) == 45 and len(state["expressions"]) == 7, f"3D character report: {state}")

    # At its desk: the lower part of the window holds desk and keyboard, the character fills the middle.
    # It has settled once two pictures a moment apart barely differ there.
    def settled():
        first, again = screenshot(avatar, "avatar3d-miso3d.png"), screenshot(avatar, "avatar3d-miso3d-again.png")
        still = changed(first, again, top=0.7)
        return (first, still) if still < 0.0025 else None

    idle, still = wait_for("the character at rest", settled)
    width, height, pixels = idle
    check(width >= 400 and height >= 400, f"window size {width}x{height}")

    # Hands move with key presses sent through XTest: far from the home keys, held until they show.
    def typing_shows():
        moved = changed(idle, screenshot(avatar, "avatar3d-miso3d-typing.png"), top=0.7)
        return moved if moved > 0.01 and moved > 4 * still else None

    run("xdotool", "keydown", "q", "p")
    try:
        wait_for(f"the desk area to change while typing ({still:.4f} changed at rest)", typing_shows)
    finally:
        run("xdotool", "keyup", "q", "p")

    text, failed = tool(port, token, "set_expression", {"expression": "happy"})
    check(not failed, f"set_expression: {text}")
    wait_for("the expression in the state", lambda: character(port, token)["expression"] == "happy")

    text, failed = tool(port, token, "set_outfit", {"slot": "headwear", "variant": "crown"})
    check(not failed, f"set_outfit: {text}")
    wait_for("the outfit in the state",
             lambda: next(s for s in character(port, token)["slots"] if s["id"] == "headwear")["value"] == "crown")

    # Answered once the design is stored and chosen, which a build without the character library
    # cannot do: the design was built and reached the import, which is as far as it can go. The
    # server always answers, at the latest once the page has been found hung (5 minutes unanswered)
    # or has answered that long without a step of the design: the limit here only stops a test that
    # the server never answers.
    text, failed = tool(port, token, "design_character", {"name": "Pip", "ears": "bunny", "colors": {"fur": "#112233"}},
                        timeout=900)
    if failed and text == "The character library is not available yet.":
        print("design: the character library is not in this build")
    else:
        check(not failed, f"design_character: {text}")
        designed = wait_for("the design in the state",
                            lambda: reported(port, token, lambda s: s["character"]["id"] == "my.pip" or s["error"]), timeout=60)
        check(designed["character"]["id"] == "my.pip", f"designed: {designed['character']} {designed['error']}")
        check(designed["character"]["name"] == "Pip", f"designed: {designed['character']}")
        check(next(p for p in designed["palette"] if p["key"] == "fur")["value"] == "#112233", f"palette: {designed['palette']}")
        # The report comes as soon as the page has drawn it; the compositor shows it a little later.
        # Other ears and a dark fur: far more of the picture differs than a crown and a smile make.
        wait_for("the design to show (more than 0.15 of the picture changed)",
                 lambda: changed(idle, screenshot(avatar, "avatar3d-design.png")) > 0.15)
print("ok")
