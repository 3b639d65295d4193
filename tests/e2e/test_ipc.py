"""Page commands and events through the real web views.

The avatar test page runs each round trip itself and reports "<name>-ok" or "<name>-fail <detail>":
JSON (key order kept), 1 MiB of raw bytes, a raw body with a non-Latin-1 header, an error reply, a reply
from another thread, a refused framework operation. A sandboxed frame (another origin) must get its
command refused before anything runs. An event sent to one window reaches that window only.
"""
from harness import App, check, hidden_window, require_display, wait_for

require_display()
with App() as app:
    def result(name):
        def found():
            return next((e[2] for e in app.entries("avatar") if e[2].split(" ")[0] in (f"{name}-ok", f"{name}-fail")), None)
        return wait_for(f"result of {name}", found)

    failures = [r for r in (result(n) for n in ("json", "bytes", "headers", "error", "later", "refusal", "webgl")) if not r.endswith("-ok")]
    check(not failures, f"failed round trips: {failures}")

    # The other origin: the page sees the refusal (the fetch fails without the CORS grant) and the
    # command never ran.
    app.wait_log("avatar", "foreign blocked")
    check(not any("foreign-ran" in e[2] for e in app.entries()), "a command from another origin ran")

    # Events: both pages listen to vask://ping; each of the two sends is addressed to one window.
    app.wait_log("avatar", 'got vask://ping {"z":1,"a":"avatar"}')
    app.wait_log("settings", 'got vask://ping {"z":2,"a":"settings"}')
    pings = [(e[1], e[2]) for e in app.entries() if e[2].startswith("got vask://ping")]
    check(sorted(pings) == [("avatar", 'got vask://ping {"z":1,"a":"avatar"}'),
                            ("settings", 'got vask://ping {"z":2,"a":"settings"}')], f"events went astray: {pings}")
    # A page's own emit reaches every window (the avatar page answered the settings page's emit).
    app.wait_log("avatar", "ready-seen")
    # Navigating to a file (what dropping a file does) left the page in place.
    app.wait_log("avatar", "still-here vellora://localhost/index.html")

    # The hidden tracker-like window runs its page at full timer rate and shows no window.
    ticks = wait_for("the hidden page's timers", lambda: next(
        (int(e[2].split()[1]) for e in app.entries("tracker") if e[2].startswith("ticks ")), None))
    # About 2 s at full rate; throttled to one a second, as hidden pages' timers can be, 40 s or more.
    check(ticks < 10000, f"40 timers of 50 ms took {ticks} ms in a hidden page")
    hidden, info = hidden_window(app)
    check(hidden, f"the hidden window is on the screen or managed: {info}")
print(f"ok (hidden page timers: {ticks} ms)")
