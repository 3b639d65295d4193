// The official MCP SDK client, with its Streamable HTTP transport, against the server.
// Usage: node sdk_client.test.mjs <path of mcp_test_server>
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { importSdk, startServer, TOKEN } from './server_process.mjs';

const { Client } = await importSdk('client/index.js');
const { StreamableHTTPClientTransport } = await importSdk('client/streamableHttp.js');
const { LATEST_PROTOCOL_VERSION } = await importSdk('types.js');

const executable = process.argv[2];
let server;
before(async () => {
  server = await startServer(executable);
});
after(() => server.stop());

function connect(hostName, token = TOKEN) {
  const client = new Client({ name: 'vellora-test', version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(new URL(`http://${hostName}:${server.port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  return { client, transport, ready: client.connect(transport) };
}

const TOOL_NAMES = [
  'get_character', 'set_expression', 'play_motion', 'set_outfit', 'set_color', 'set_parameter', 'say',
  'list_characters', 'switch_character', 'design_character', 'trigger_event',
];

for (const hostName of ['127.0.0.1', 'localhost']) {
  test(`connects through ${hostName}, lists the tools and calls set_expression and say`, async () => {
    const { client, transport, ready } = connect(hostName);
    await ready;
    try {
      assert.equal(LATEST_PROTOCOL_VERSION, '2025-11-25');
      assert.equal(transport.protocolVersion, LATEST_PROTOCOL_VERSION);
      assert.deepEqual(client.getServerVersion(), { name: 'vask', title: 'Vellora character', version: '0.7.5' });
      assert.deepEqual(client.getServerCapabilities(), { tools: {} });
      assert.match(client.getInstructions(), /^Controls an animated character/);

      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((tool) => tool.name), TOOL_NAMES);

      const expression = await client.callTool({ name: 'set_expression', arguments: { expression: 'smile', seconds: 2 } });
      assert.deepEqual(expression, {
        content: [{ type: 'text', text: '{"expression":"smile","seconds":2.0}' }],
        isError: false,
      });
      await server.waitForLine((line) => line === 'command {"type":"expression","id":"smile","seconds":2.0}');

      const said = await client.callTool({ name: 'say', arguments: { text: `hello from ${hostName}` } });
      assert.equal(said.isError, false);
      assert.equal(said.content[0].text, `{"said":"hello from ${hostName}","seconds":4.0}`);
      await server.waitForLine((line) => line === `command {"type":"say","text":"hello from ${hostName}","seconds":4.0}`);

      const refused = await client.callTool({ name: 'set_expression', arguments: { expression: 'cry' } });
      assert.deepEqual(refused.content, [{ type: 'text', text: 'Unknown expression "cry". Available: smile, wink.' }]);
      assert.equal(refused.isError, true);

      await client.ping();
    } finally {
      await client.close();
    }
  });
}

test('a wrong token cannot connect', async () => {
  const { client, ready } = connect('127.0.0.1', 'f'.repeat(64));
  await assert.rejects(ready);
  await client.close();
});
