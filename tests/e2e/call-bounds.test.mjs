// Calls no page of this program sends, posted raw to the command scheme of the real shell: nested,
// oversized and endless arguments are refused with a short error before anything holds them,
// stores stay within their bounds on disk and in number, and the shell answers the next call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { identifier, launch, makeHome } from './support.mjs';

// The page's answer to `script`; a shell that ends meanwhile fails the test with its exit.
const evaluate = (app, script) => Promise.race([
  app.eval(script),
  app.exited.then((code) => { throw new Error(`the shell ended (${code}) before it answered`); }),
]);

// Posts the body that the page expression `body` makes; answers the status, the text's length
// and its first 300 characters.
const post = (app, cmd, body) => evaluate(app, `(() => {
  const body = ${body};
  return fetch('ipc://localhost/' + encodeURIComponent(${JSON.stringify(cmd)}), { method: 'POST', body })
    .then(r => r.text().then(t => ({ status: r.status, length: t.length, text: t.slice(0, 300) })));
})()`);

const invoke = (app, cmd, args) => evaluate(app, 
  `window.__NATIVE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})` +
  '.then(v => ({ ok: v === undefined ? null : v }), e => ({ error: String(e) }))');

// Page expression: `before`, a value nested `depth` arrays deep, then `after`.
const deep = (before, depth, after) =>
  `${JSON.stringify(before)} + '['.repeat(${depth}) + ']'.repeat(${depth}) + ${JSON.stringify(after)}`;

async function answersStill(app, where) {
  assert.deepEqual(await invoke(app, 'get_display_mode', {}), { ok: 'fullscreen' }, `answered after ${where}`);
}

async function started(t) {
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR call bounds' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  return { home, app, storeDir: join(home.data, identifier) };
}

test('an argument nested 60,000 deep is refused by every command and the shell answers on', async (t) => {
  const { app } = await started(t);
  const { ok: rid } = await invoke(app, 'plugin:store|load', { path: 'prefs.json' });
  assert.equal(typeof rid, 'number');
  const depth = 60000;
  const cases = [
    ['set_display_mode', deep('{"mode":', depth, '}')],
    ['plugin:event|emit', deep('{"event":"x","payload":', depth, '}')],
    ['plugin:event|emit_to', deep('{"event":"x","target":', depth, '}')],
    ['plugin:event|listen', deep('{"event":', depth, '}')],
    ['plugin:store|set', deep(`{"rid":${rid},"key":"k","value":`, depth, '}')],
    ['plugin:store|load', deep('{"path":"other.json","defaults":', depth, '}')],
    ['plugin:store|get', deep('{"key":"k","rid":', depth, '}')],
  ];
  for (const [cmd, body] of cases) {
    const got = await post(app, cmd, body);
    assert.deepEqual(got.status, 400, cmd);
    assert.equal(got.text, `invalid args for command \`${cmd}\`: the arguments are nested deeper than 128 levels`, cmd);
    await answersStill(app, cmd);
  }
  assert.deepEqual(await invoke(app, 'plugin:store|get', { rid, key: 'k' }), { ok: [null, false] });
});

test('an oversize call is refused before it is read whole, and a long value is quoted by its start', async (t) => {
  const { app } = await started(t);
  const MiB = 1048576;
  const refusal = "the call's arguments are too large (more than 1 MiB)";
  const tooLarge = { status: 400, length: refusal.length, text: refusal };
  // 60 MiB: a payload, and the store id that once came back whole in its error.
  assert.deepEqual(await post(app, 'plugin:event|emit', `'{"event":"x","payload":"' + 'p'.repeat(${60 * MiB}) + '"}'`),
    tooLarge);
  await answersStill(app, 'a 60 MiB payload');
  assert.deepEqual(await post(app, 'plugin:store|get', `'{"key":"k","rid":"' + 'r'.repeat(${60 * MiB}) + '"}'`),
    tooLarge);
  await answersStill(app, 'a 60 MiB store id');
  // Within the bound, the error quotes a short start of the value.
  const quoted = await post(app, 'plugin:store|get', `'{"key":"k","rid":"' + 'r'.repeat(${MiB - 100}) + '"}'`);
  assert.equal(quoted.status, 400);
  assert.match(quoted.text, /^invalid args `rid` for command `plugin:store\|get`: invalid type: string `"r+…`, expected an integer$/);
  assert.ok(quoted.length < 200, `${quoted.length} characters`);
  await answersStill(app, 'a 1 MiB store id');
});

test('a store stays within its bounds on disk and in number', async (t) => {
  const { app, storeDir } = await started(t);
  mkdirSync(storeDir, { recursive: true });
  const depth = 200000;
  const deepFile = '{"a":' + '['.repeat(depth) + ']'.repeat(depth) + '}';
  writeFileSync(join(storeDir, 'deep.json'), deepFile);
  assert.deepEqual(await invoke(app, 'plugin:store|load', { path: 'deep.json' }),
    { error: `store ${join(storeDir, 'deep.json')} is nested deeper than 128 levels; it is left unchanged` });
  assert.equal(readFileSync(join(storeDir, 'deep.json'), 'utf8'), deepFile);
  writeFileSync(join(storeDir, 'big.json'), JSON.stringify({ k: 'x'.repeat(1048576) }));
  assert.deepEqual(await invoke(app, 'plugin:store|load', { path: 'big.json' }),
    { error: `store ${join(storeDir, 'big.json')} is larger than 1 MiB; it is left unchanged` });

  const path = join(storeDir, 'saved.json');
  const { ok: rid } = await invoke(app, 'plugin:store|load', { path: 'saved.json', autoSave: true });
  const half = 'v'.repeat(600000);
  assert.deepEqual(await invoke(app, 'plugin:store|set', { rid, key: 'a', value: half }), { ok: null });
  assert.deepEqual(await invoke(app, 'plugin:store|set', { rid, key: 'b', value: half }),
    { error: `store ${path} would be larger than 1 MiB; \`b\` is not set` });
  assert.deepEqual(JSON.parse(readFileSync(path, 'utf8')), { a: half });
  assert.deepEqual(await invoke(app, 'plugin:store|keys', { rid }), { ok: ['a'] });

  // One is loaded; sixty-three more fit, the next does not.
  for (let i = 0; i < 63; i++) assert.equal(typeof (await invoke(app, 'plugin:store|load', { path: `s${i}.json` })).ok, 'number');
  assert.deepEqual(await invoke(app, 'plugin:store|load', { path: 'one-more.json' }),
    { error: 'no more than 64 stores can be loaded; one-more.json is not loaded' });
  assert.equal(typeof (await invoke(app, 'plugin:store|load', { path: 's0.json' })).ok, 'number', 'a loaded store is found again');
  await answersStill(app, 'the stores');
});
