// Local clients that try to shut real MCP clients out, each kind in worker threads of its own so that
// they do not share the event loop of the real calls, and the real calls themselves: the official
// SDK client, every request on a new connection (as an agent that reconnects for each call).
// Everything here talks to 127.0.0.1 only, and every flood stops by itself after `seconds`.
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import net from 'node:net';
import http from 'node:http';
import { importSdk } from './server_process.mjs';

const WRONG_TOKEN = 'f'.repeat(64);
const PING = '{"jsonrpc":"2.0","id":1,"method":"ping"}';

// kind: 'slow-body'   40 connections send a POST "/mcp" head without a token announcing 100,000 bytes,
//                     then a byte a second, and come back when closed or after 15 s;
//       'slow-head'   40 connections send the head of a request a byte a second, and come back when
//                     closed;
//       'wrong-token' three threads open connection after connection, each sending a whole request
//                     with a wrong token, as fast as the server takes them.
// Resolves once every worker runs; stop() ends them and gives what they did.
export async function startFlood(kind, port, { seconds = 120, connections = 40, threads = 3 } = {}) {
  const count = kind === 'wrong-token' ? threads : 1;
  const workers = [];
  for (let i = 0; i < count; i++) {
    const worker = new Worker(new URL(import.meta.url), { workerData: { kind, port, seconds, connections } });
    workers.push(worker);
  }
  await Promise.all(workers.map((worker) => new Promise((resolve, reject) => {
    worker.once('error', reject);
    worker.once('message', resolve);  // 'running'
  })));
  return {
    async stop() {
      const totals = await Promise.all(workers.map((worker) => new Promise((resolve) => {
        worker.once('message', resolve);
        worker.postMessage('stop');
      })));
      await Promise.all(workers.map((worker) => worker.terminate()));
      return totals.reduce((sum, one) => {
        for (const [key, value] of Object.entries(one)) sum[key] = (sum[key] ?? 0) + value;
        return sum;
      }, {});
    },
  };
}

// A fetch for the SDK that opens a new connection for every request and closes it after the answer.
function fetchOnNewConnection(url, init = {}) {
  return new Promise((resolve, reject) => {
    const headers = new Headers(init.headers ?? {});
    const request = http.request(url, { method: init.method ?? 'GET', headers: Object.fromEntries(headers), agent: false },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => {
          const body = [204, 205, 304].includes(response.statusCode) ? null : Buffer.concat(chunks);
          const answer = new Headers();
          for (const [name, value] of Object.entries(response.headers)) answer.set(name, [].concat(value).join(', '));
          resolve(new Response(body, { status: response.statusCode, headers: answer }));
        });
        response.on('error', reject);
      });
    request.on('error', reject);
    if (init.signal) init.signal.addEventListener('abort', () => request.destroy(new Error('aborted')), { once: true });
    request.end(init.body ?? undefined);
  });
}

// `count` calls of get_character, each by a new SDK client on new connections (initialize, then the
// call), one every `everyMs` at most: three requests a call, within the server's 30 a second. What
// each gave and how long it took, in milliseconds.
export async function realCalls(port, token, count = 20, everyMs = 150) {
  const { Client } = await importSdk('client/index.js');
  const { StreamableHTTPClientTransport } = await importSdk('client/streamableHttp.js');
  const results = [];
  for (let i = 0; i < count; i++) {
    if (i > 0) await sleep(Math.max(0, results.at(-1).began + everyMs - performance.now()));
    const client = new Client({ name: 'vellora-flood-test', version: '1.0.0' });
    const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
      requestInit: { headers: { Authorization: `Bearer ${token}` } },
      fetch: fetchOnNewConnection,
    });
    const began = performance.now();
    try {
      await client.connect(transport);
      const called = performance.now();
      const answer = await client.callTool({ name: 'get_character', arguments: {} });
      const done = performance.now();
      results.push({ ok: answer.isError === false, began, callMs: done - called, totalMs: done - began });
    } catch (error) {
      const status = error?.code ? ` (${error.code})` : '';
      results.push({ ok: false, error: String(error?.message ?? error) + status, began, totalMs: performance.now() - began });
    } finally {
      await client.close().catch(() => {});
    }
  }
  return results;
}

export function minMedianMax(values) {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted[sorted.length - 1] };
}

// ---- the workers ----

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// One connection that sends `head` at once and then `trickled` a byte a second; resolves when the
// server closes it, when `reconnectMs` has passed or when stopped.
function trickle(port, head, trickled, reconnectMs, stopped, stats) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    let timer = null;
    const done = () => {
      clearInterval(timer);
      clearTimeout(reconnect);
      socket.destroy();
      resolve();
    };
    const reconnect = setTimeout(done, reconnectMs);
    socket.on('error', done);
    socket.on('close', () => {
      stats.closed++;
      done();
    });
    socket.on('data', () => {});
    socket.on('connect', () => {
      stats.connections++;
      if (head) socket.write(head);
      let at = 0;
      timer = setInterval(() => {
        if (stopped()) return done();
        if (at < trickled.length) socket.write(trickled[at++]);
      }, 1000);
    });
  });
}

async function slowConnections(kind, port, seconds, connections, stopped, stats) {
  const host = `Host: 127.0.0.1:${port}\r\n`;
  const head = kind === 'slow-body'
    ? `POST /mcp HTTP/1.1\r\n${host}Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n`
    : '';
  const trickled = kind === 'slow-body'
    ? '{'.padEnd(100000, ' ')
    : `POST /mcp HTTP/1.1\r\n${host}Authorization: Bearer ${WRONG_TOKEN}\r\nContent-Length: 2\r\n\r\n{}`;
  const reconnectMs = kind === 'slow-body' ? 15000 : seconds * 1000;
  const end = Date.now() + seconds * 1000;
  const one = async () => {
    while (!stopped() && Date.now() < end) {
      await trickle(port, head, trickled, reconnectMs, stopped, stats);
      if (!stopped()) await sleep(20);
    }
  };
  await Promise.all(Array.from({ length: connections }, one));
}

function wrongTokenOnce(port, request, stats) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    const done = () => {
      socket.destroy();
      resolve();
    };
    socket.setTimeout(5000, done);
    socket.on('error', () => {
      stats.errors++;
      done();
    });
    socket.on('connect', () => {
      stats.connections++;
      socket.end(request);
    });
    socket.on('data', (data) => {
      if (data.toString('latin1').startsWith('HTTP/1.1 401')) stats.refused++;
      done();
    });
    socket.on('close', done);
  });
}

async function wrongTokenFlood(port, seconds, stopped, stats) {
  const request = `POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nAuthorization: Bearer ${WRONG_TOKEN}\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${PING.length}\r\n\r\n${PING}`;
  const end = Date.now() + seconds * 1000;
  const maxConnections = 200000;  // per thread
  const lane = async () => {
    while (!stopped() && Date.now() < end && stats.connections < maxConnections) await wrongTokenOnce(port, request, stats);
  };
  await Promise.all(Array.from({ length: 8 }, lane));  // a few in flight per thread
}

if (!isMainThread) {
  const { kind, port, seconds, connections } = workerData;
  let stop = false;
  const stats = { connections: 0, closed: 0, refused: 0, errors: 0 };
  const finished = kind === 'wrong-token'
    ? wrongTokenFlood(port, seconds, () => stop, stats)
    : slowConnections(kind, port, seconds, connections, () => stop, stats);
  parentPort.on('message', async () => {
    stop = true;
    await finished;
    parentPort.postMessage(stats);
  });
  // Running once every slow connection is open, or once the flood is well under way.
  const enough = kind === 'wrong-token' ? 200 : connections;
  const running = setInterval(() => {
    if (stats.connections < enough && !stop) return;
    clearInterval(running);
    parentPort.postMessage('running');
  }, 10);
}
