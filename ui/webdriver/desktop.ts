// What the test sees of the desktop around the application: the tray menu (through a stand-in for
// the panel, tests/e2e/tray_labels.py), the clipboard (read with GTK, as another program would) and
// the window manager (through xdotool).
import { spawn, spawnSync, type ChildProcessWithoutNullStreams } from "node:child_process";
import { resolve } from "node:path";
import { createInterface, type Interface } from "node:readline";

const TRAY_HELPER = resolve(__dirname, "../../tests/e2e/tray_labels.py");

export class TrayPanel {
  private constructor(
    private readonly process: ChildProcessWithoutNullStreams,
    private readonly lines: Interface,
  ) {}

  /** Starts the panel's watcher; start it before the application so its tray item registers here. */
  static async start(env: NodeJS.ProcessEnv): Promise<TrayPanel> {
    const child = spawn("/usr/bin/python3", [TRAY_HELPER], { env });
    const panel = new TrayPanel(child, createInterface({ input: child.stdout }));
    const first = await panel.nextLine();
    if (first !== "ready") throw new Error(`tray helper: ${first}`);
    return panel;
  }

  private nextLine(): Promise<string> {
    return new Promise((done, fail) => {
      const ended = (code: number | null) => fail(new Error(`tray helper ended with ${code}`));
      this.process.once("exit", ended);
      this.lines.once("line", (line) => {
        this.process.off("exit", ended);
        done(line);
      });
    });
  }

  /** The menu's labels (separators left out), or null while no item has registered. */
  async labels(): Promise<string[] | null> {
    this.process.stdin.write("labels\n");
    return JSON.parse(await this.nextLine()) as string[] | null;
  }

  async waitLabels(expected: string[], timeout = 20_000): Promise<void> {
    const deadline = Date.now() + timeout;
    let last: string[] | null = null;
    while (Date.now() < deadline) {
      last = await this.labels();
      if (JSON.stringify(last) === JSON.stringify(expected)) return;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`tray labels ${JSON.stringify(last)}, expected ${JSON.stringify(expected)}`);
  }

  stop(): void {
    this.process.kill();
  }
}

/** The clipboard's text, as a program beside the application reads it. */
export function readClipboard(env: NodeJS.ProcessEnv): string {
  const script =
    "import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk, Gdk\n" +
    "text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()\nprint(text or '', end='')";
  const result = spawnSync("/usr/bin/python3", ["-c", script], { env, timeout: 10_000 });
  return result.stdout.toString();
}

/**
 * Closes one of the program's windows as a user does, with the window manager's Alt+F4: a close
 * request from outside, which the page's own code plays no part in.
 */
export function closeByWindowManager(pid: number, label: "avatar" | "settings", env: NodeJS.ProcessEnv): void {
  const run = (...args: string[]) => spawnSync("xdotool", args, { env, timeout: 10_000 }).stdout.toString().trim();
  const windows = run("search", "--pid", String(pid), "--name", "^Vellora$").split(/\s+/).filter(Boolean);
  const role = (id: string) => spawnSync("xprop", ["-id", id, "WM_WINDOW_ROLE"], { env }).stdout.toString();
  const window = windows.find((id) => role(id).includes(`"${label}"`));
  if (!window) throw new Error(`no ${label} window of process ${pid}`);
  run("windowactivate", "--sync", window);
  run("key", "alt+F4");
}

/** Moves the pointer to a point of the screen, as the user does. */
export function movePointer(env: NodeJS.ProcessEnv, x: number, y: number): void {
  spawnSync("xdotool", ["mousemove", String(Math.round(x)), String(Math.round(y))], { env, timeout: 10_000 });
}

/** Moves the pointer to a point of the screen and clicks the first button there, as the user does. */
export function clickOnScreen(env: NodeJS.ProcessEnv, x: number, y: number): void {
  spawnSync("xdotool", ["mousemove", String(Math.round(x)), String(Math.round(y)), "click", "1"], { env, timeout: 10_000 });
}

/** Presses and releases one key (an X key name such as "Escape") where the keyboard focus is. */
export function pressKey(env: NodeJS.ProcessEnv, key: string): void {
  spawnSync("xdotool", ["key", key], { env, timeout: 10_000 });
}

/** The colours of a one-pixel-wide column of the whole screen, top to bottom, as "#rrggbb". */
export function screenColumn(env: NodeJS.ProcessEnv, x: number, top: number, height: number): string[] {
  const crop = `1x${height}+${Math.round(x)}+${Math.round(top)}`;
  const rgb = spawnSync("import", ["-window", "root", "-crop", crop, "-depth", "8", "rgb:-"], { env, timeout: 10_000, maxBuffer: 1 << 20 }).stdout;
  const colours: string[] = [];
  for (let i = 0; i + 2 < rgb.length; i += 3) colours.push(`#${[rgb[i], rgb[i + 1], rgb[i + 2]].map((c) => c.toString(16).padStart(2, "0")).join("")}`);
  return colours;
}
