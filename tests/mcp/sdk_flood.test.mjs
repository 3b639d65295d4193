// Real agents keep being answered while local programs without the token flood the server: twenty
// get_character calls by the official SDK client, each on new connections, all answered.
// Usage: node sdk_flood.test.mjs <path of mcp_test_server>
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, TOKEN } from './server_process.mjs';
import { minMedianMax, realCalls, startFlood } from './flood.mjs';

const executable = process.argv[2];

for (const kind of ['slow-body', 'wrong-token', 'slow-head']) {
  test(`twenty real calls are answered during a ${kind} flood`, async () => {
    const server = await startServer(executable);
    const flood = await startFlood(kind, server.port);
    let results;
    let stats;
    try {
      results = await realCalls(server.port, TOKEN, 20);
    } finally {
      stats = await flood.stop();
      server.stop();
    }
    const failed = results.filter((result) => !result.ok);
    const latency = minMedianMax(results.filter((result) => result.ok).map((result) => Math.round(result.totalMs)));
    console.log(`${kind}: flood ${JSON.stringify(stats)}, answered in ms ${JSON.stringify(latency)}`);
    assert.equal(failed.length, 0, `${failed.length} of 20 calls failed: ${JSON.stringify(failed.slice(0, 3))}`);
  });
}
