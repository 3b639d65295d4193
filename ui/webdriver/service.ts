// The fake maker's service (tests/fakes/maker_service.py) on loopback, and a stand-in web browser
// that records the addresses the application opens.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

const TESTS = resolve(__dirname, "../../tests");
export const FAKE_SERVICE = join(TESTS, "fakes/maker_service.py");

export class MakerService {
  private constructor(
    private readonly process: ChildProcess,
    private readonly folder: string,
    readonly base: string,
  ) {}

  static async start(data: unknown): Promise<MakerService> {
    const folder = mkdtempSync(join(tmpdir(), "vellora-maker-"));
    const certs = join(folder, "certs");
    spawnSync(join(TESTS, "chat/make_test_ca.sh"), [certs], { stdio: "ignore" });
    writeFileSync(join(folder, "data.json"), JSON.stringify(data));
    const child = spawn("/usr/bin/python3", [FAKE_SERVICE, certs, join(folder, "data.json")], { stdio: ["ignore", "pipe", "inherit"] });
    const port = await new Promise<string>((done, fail) => {
      createInterface({ input: child.stdout! }).once("line", done);
      child.once("exit", (code) => fail(new Error(`the fake service ended with ${code}`)));
    });
    return new MakerService(child, folder, `https://127.0.0.1:${port.trim()}`);
  }

  /** The environment that points the test program at this service. */
  env(): Record<string, string> {
    return { VELLORA_TEST_SERVICE: this.base, VELLORA_TEST_SERVICE_CA: join(this.folder, "certs/ca.pem") };
  }

  stop(): void {
    this.process.kill();
    rmSync(this.folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

/**
 * Makes the desktop's default web browser (for the program's private XDG folders) a script that
 * writes each address it is given to a file. Returns a reader of the addresses opened so far.
 */
export function recordingBrowser(env: NodeJS.ProcessEnv): () => string[] {
  const record = join(env.XDG_STATE_HOME!, "opened.txt");
  const script = join(env.XDG_STATE_HOME!, "browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, { mode: 0o755 });
  const applications = join(env.XDG_DATA_HOME!, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "vellora-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\nNoDisplay=true\n`,
  );
  mkdirSync(env.XDG_CONFIG_HOME!, { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME!, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=vellora-test-browser.desktop\nx-scheme-handler/https=vellora-test-browser.desktop\ntext/html=vellora-test-browser.desktop\n",
  );
  return () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
}
