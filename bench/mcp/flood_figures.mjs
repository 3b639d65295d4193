// Real MCP calls against the program users run (build/src/vellora, real pages) while local programs
// without the token flood its server: the slow-body, wrong-token and slow-head floods of
// tests/mcp/flood.mjs. Per flood: how many of 20 get_character calls (the official SDK client, new
// connections for each) were answered, and their time from connecting to the answer, min/median/max
// in ms and the median as a ratio to the same calls without a flood, measured first in the same run.
//
// usage: dbus-run-session -- xvfb-run -a -s "-screen 0 1280x720x24" bash -c 'openbox & xcompmgr & sleep 0.5;
//        node bench/mcp/flood_figures.mjs [build/src/vellora]'
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { minMedianMax, realCalls, startFlood } from '../../tests/mcp/flood.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const binary = process.argv[2] ?? path.join(root, 'build/src/vellora');

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function until(what, check, ms = 90000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((wake) => setTimeout(wake, 200));
  }
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vellora-mcp-flood-'));
const env = { ...process.env };
for (const name of ['XDG_DATA_HOME', 'XDG_RUNTIME_DIR', 'XDG_STATE_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME']) {
  env[name] = path.join(folder, name.toLowerCase());
  fs.mkdirSync(env[name], { mode: 0o700 });
}
const data = path.join(env.XDG_DATA_HOME, 'app.vellora.desktop');
fs.mkdirSync(data, { mode: 0o700 });
const port = await freePort();
fs.writeFileSync(path.join(data, 'config.json'),
  JSON.stringify({ openSettingsOnStart: false, live: { mcp: { enabled: true, port } } }));
const app = spawn(binary, [], { env, stdio: 'ignore' });
try {
  const tokenFile = path.join(data, 'mcp-token');
  const token = await until('the token', () => fs.existsSync(tokenFile) && fs.readFileSync(tokenFile, 'utf8').trim());
  await until('a character to report', async () => (await realCalls(port, token, 1))[0].ok);

  const summary = (results) => {
    const answered = results.filter((result) => result.ok);
    return { answered: answered.length, ms: minMedianMax(answered.map((result) => Math.round(result.totalMs))) };
  };
  const reference = summary(await realCalls(port, token, 20));
  console.log(`no flood: ${reference.answered}/20 answered, ms ${JSON.stringify(reference.ms)}`);
  for (const kind of ['slow-body', 'wrong-token', 'slow-head']) {
    const flood = await startFlood(kind, port);
    const results = summary(await realCalls(port, token, 20));
    const stats = await flood.stop();
    const ratio = results.ms ? (results.ms.median / reference.ms.median).toFixed(1) : '-';
    console.log(`${kind}: ${results.answered}/20 answered, ms ${JSON.stringify(results.ms)} (median x${ratio}); ` +
      `flood ${JSON.stringify(stats)}`);
  }
} finally {
  app.kill('SIGTERM');
  fs.rmSync(folder, { recursive: true, force: true });
}
