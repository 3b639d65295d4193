// Every tool input schema compiles with ajv (JSON Schema 2020-12, strict) and accepts and refuses
// what the tools' descriptions promise.
// Usage: node tool_schemas.test.mjs <path of mcp_test_server>
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { requireFromUi, startServer, TOKEN } from './server_process.mjs';

const Ajv2020 = requireFromUi('ajv/dist/2020').default;

let server;
let tools;
before(async () => {
  server = await startServer(process.argv[2]);
  const response = await fetch(`http://127.0.0.1:${server.port}/mcp`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${TOKEN}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
  });
  assert.equal(response.status, 200);
  tools = (await response.json()).result.tools;
});
after(() => server.stop());

const ajv = new Ajv2020({ strict: true, allErrors: true });
const compiled = new Map();
function validator(name) {
  if (!compiled.has(name)) compiled.set(name, ajv.compile(tools.find((tool) => tool.name === name).inputSchema));
  return compiled.get(name);
}

test('every input schema compiles', () => {
  assert.equal(tools.length, 11);
  for (const tool of tools) {
    assert.doesNotThrow(() => validator(tool.name), tool.name);
  }
});

test('the schemas accept and refuse as described', () => {
  const cases = [
    ['get_character', {}, true],
    ['get_character', { extra: 1 }, false],
    ['set_expression', { expression: 'smile', seconds: 0.5 }, true],
    ['set_expression', { expression: 'smile', seconds: 601 }, false],
    ['set_expression', { seconds: 2 }, false],
    ['set_parameter', { parameter: 'headYaw', value: 0.25 }, true],
    ['set_parameter', { parameter: 'headYaw', value: 'release' }, true],
    ['set_parameter', { parameter: 'headYaw', value: 'hold' }, false],
    ['set_parameter', { parameter: 'headYaw', value: true }, false],
    ['say', { text: 'x'.repeat(200), seconds: 15 }, true],
    ['say', { text: 'x'.repeat(201) }, false],
    ['set_outfit', { slot: 'headwear' }, false],
    ['design_character', { name: 'Pip', ears: 'cat', cheek_fluff: true, shape: { head: 1.15 }, colors: { fur: '#112233' } }, true],
    ['design_character', { name: 'Pip', ears: 'wolf' }, false],
    ['design_character', { name: 'Pip', shape: { head: 1.2 } }, false],
    ['design_character', { name: 'Pip', shape: { neck: 1 } }, false],
    ['design_character', { name: 'Pip', colors: { nose: '#000000' } }, false],
    ['trigger_event', { name: 'x'.repeat(41) }, false],
    ['trigger_event', { name: 'wave', text: 'hi' }, true],
  ];
  for (const [name, args, valid] of cases) {
    assert.equal(validator(name)(args), valid, `${name} ${JSON.stringify(args)}`);
  }
});
