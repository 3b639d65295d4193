"""Where the hand-over socket can live is no reason not to start: the program starts, and a second
launch finds it through the lock file and brings its settings window.

- XDG_RUNTIME_DIR is stale (after su or sudo -E: it does not exist): the socket goes to the private
  fallback folder in the temporary folder.
- XDG_RUNTIME_DIR is unset and someone else made the fallback folder first (another user's, open to
  everyone): the socket goes to a fresh private folder beside it; the squatted folder is left alone.
"""
import os
import stat

from harness import SECOND_LAUNCH_SECONDS, App, check, require_display

require_display()


def squat(folder):
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    if os.geteuid() == 0:
        os.chown(folder, 65534, 65534)  # nobody's


ROWS = [
    # what, XDG_RUNTIME_DIR (None: unset), what stands at the fallback folder before the start
    ("stale runtime folder", "/nonexistent/run", None),
    ("no runtime folder, fallback folder squatted", None, squat),
]

for what, runtime, prepare in ROWS:
    app = App()
    app.write_config({"openSettingsOnStart": False})
    tmp = os.path.join(app.root, "tmp")
    os.makedirs(tmp, mode=0o700)
    app.env["TMPDIR"] = tmp  # the fallback folder of this test alone
    if runtime is None:
        app.env.pop("XDG_RUNTIME_DIR")
    else:
        app.env["XDG_RUNTIME_DIR"] = runtime
    fixed = os.path.join(tmp, f"app.vellora.desktop-{os.getuid()}")
    if prepare:
        prepare(fixed)
    squatted = os.lstat(fixed) if prepare else None
    with app:
        app.wait_window("avatar")
        code, seconds = app.launch_again()
        check(code == 0 and seconds < SECOND_LAUNCH_SECONDS, f"{what}: second launch: code {code}, {seconds:.2f} s")
        app.wait_window("settings")  # the hand-over reached the running copy
        check(app.running(), f"{what}: the first copy ended: {app.output_text()[-2000:]}")

        with open(app.data_folder() + ".lock") as f:
            socket_folder = os.path.dirname(f.read().strip())
        info = os.lstat(socket_folder)
        check(stat.S_ISDIR(info.st_mode) and info.st_uid == os.getuid() and stat.S_IMODE(info.st_mode) == 0o700,
              f"{what}: socket folder {socket_folder} is not a private folder of ours")
        if squatted:
            check(socket_folder.startswith(fixed + "-"), f"{what}: socket folder {socket_folder}")
            after = os.lstat(fixed)
            check((after.st_mode, after.st_uid) == (squatted.st_mode, squatted.st_uid) and not os.listdir(fixed),
                  f"{what}: the squatted folder was changed")
            # The second launch made no folder of its own.
            check(sorted(os.listdir(tmp)) == sorted([os.path.basename(fixed), os.path.basename(socket_folder)]),
                  f"{what}: folders in the temporary folder: {os.listdir(tmp)}")
        else:
            check(socket_folder == fixed, f"{what}: socket folder {socket_folder}")
print("ok")
