"""An AI agent drives the character through the real application: the MCP server starts from the
settings, get_character answers from the state the avatar page reported (the default 3D fox),
set_expression reaches the stage and shows in the next
get_character, and a wrong token is refused."""
import urllib.error

from harness import App, check, require_display, wait_for
from mcp_support import attempt, call, character, free_port, mcp_token, tool

require_display()

port = free_port()
app = App(pages=None)
app.write_config({"openSettingsOnStart": False, "live": {"mcp": {"enabled": True, "port": port}}})
with app:
    app.wait_window("avatar")
    token = mcp_token(app)
    init = wait_for("the MCP server", lambda: attempt(lambda: call(port, token, "initialize", {
        "protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "e2e", "version": "1"}})))
    check(init["result"]["serverInfo"]["version"] == "0.7.5", f"initialize: {init}")

    state = wait_for("a reported character", lambda: attempt(lambda: character(port, token)), timeout=40)
    check(state["character"]["id"] == "vask.miso3d", f"shown: {state['character']}")
    check(state["expression"] is None, "no expression yet")

    text, failed = tool(port, token, "set_expression", {"expression": "happy"})
    check(not failed, f"set_expression: {text}")
    wait_for("the expression in the state", lambda: character(port, token)["expression"] == "happy")

    try:
        call(port, "0" * 64, "tools/list", {})
        raise AssertionError("a wrong token was let in")
    except urllib.error.HTTPError as error:
        check(error.code == 401, f"wrong token: {error.code}")
print("ok")
