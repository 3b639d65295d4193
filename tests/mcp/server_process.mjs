// Starts the test server executable and follows what it prints; resolves packages from ui/.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const uiFolder = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../ui');
const uiRequire = createRequire(path.join(uiFolder, 'package.json'));

// An ES module of the MCP SDK by its path under dist/esm.
export async function importSdk(file) {
  const root = path.join(uiFolder, 'node_modules/@modelcontextprotocol/sdk');
  return import(pathToFileURL(path.join(root, 'dist/esm', file)).href);
}

export function requireFromUi(name) {
  return uiRequire(name);
}

export const TOKEN = '0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef';

export async function startServer(executable, token = TOKEN) {
  const child = spawn(executable, [token], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiters = [];
  const port = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`test server exited with ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      const match = /^listening (\d+)$/.exec(line);
      if (match) return resolve(Number(match[1]));
      lines.push(line);
      waiters.splice(0).forEach((wake) => wake());
    });
  });
  return {
    port,
    lines,
    // Resolves once a printed line satisfies the test (or rejects after a while).
    async waitForLine(test, ms = 2000) {
      const deadline = Date.now() + ms;
      while (!lines.some(test)) {
        if (Date.now() > deadline) throw new Error(`no matching line in: ${lines.join(' / ')}`);
        await new Promise((wake) => {
          waiters.push(wake);
          setTimeout(wake, 50);
        });
      }
      return lines.find(test);
    },
    stop() {
      child.stdin.end();
      child.kill();
    },
  };
}
