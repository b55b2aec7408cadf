// The native commands as the page invokes them through the framework's bridge: each answer,
// the display-mode file and the event each one leaves behind, and the permission check.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, makeHome, waitFor, waitForQuiet } from './support.mjs';

const invoke = (app, cmd, args) => app.eval(
  `window.__NATIVE__.invoke(${JSON.stringify(cmd)}${args === undefined ? '' : `, ${JSON.stringify(args)}`})` +
  '.then(v => ({ ok: v === undefined ? null : v }), e => ({ error: String(e) }))');

test('the commands answer as the page expects', async (t) => {
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_TITLE: 'TESMOR commands' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  await app.eval('window.__events = []; ' +
    'window.__NATIVE__.listen("fullscreen-changed", e => window.__events.push(e.payload)).then(() => true)');

  const cases = [
    // [command, args, answer, display-mode.json afterwards, the fullscreen events this command sends]
    ['get_display_mode', {}, { ok: 'fullscreen' }, null, []],
    ['boot_display_mode', undefined, { ok: 'fullscreen' }, null, []],
    ['update_download', {}, { ok: null }, null, []],
    ['update_install', {}, { error: 'no update available' }, null, []],
    ['set_display_mode', { mode: 'windowed' }, { ok: 'windowed' }, '{"mode":"windowed"}', [false]],
    ['get_display_mode', {}, { ok: 'windowed' }, '{"mode":"windowed"}', []],
    ['is_fullscreen', {}, { ok: false }, '{"mode":"windowed"}', []],
    ['set_display_mode', { mode: 'WINDOWED' }, { ok: 'fullscreen' }, '{"mode":"fullscreen"}', [true]],
    ['set_display_mode', { mode: '' }, { ok: 'fullscreen' }, '{"mode":"fullscreen"}', [true]],
    ['apply_display_mode', { mode: 'windowed' }, { ok: 'windowed' }, '{"mode":"fullscreen"}', [false]],
    ['get_display_mode', {}, { ok: 'fullscreen' }, '{"mode":"fullscreen"}', []],
    ['apply_display_mode', { mode: 'fullscreen' }, { ok: 'fullscreen' }, '{"mode":"fullscreen"}', [true]],
    ['set_display_mode', {}, /mode/, '{"mode":"fullscreen"}', []],
    ['set_display_mode', { mode: 7 }, /mode/, '{"mode":"fullscreen"}', []],
    ['apply_display_mode', { mode: null }, /mode/, '{"mode":"fullscreen"}', []],
    ['Quit_app', {}, { error: 'Command Quit_app not found' }, '{"mode":"fullscreen"}', []],
    ['quit_ap', {}, { error: 'Command quit_ap not found' }, '{"mode":"fullscreen"}', []],
    ['quit_appx', {}, { error: 'Command quit_appx not found' }, '{"mode":"fullscreen"}', []],
    ['plugin:window|start_dragging', {}, { error: 'Command plugin:window|start_dragging not allowed by ACL' },
      '{"mode":"fullscreen"}', []],
    ['plugin:webview|set_webview_zoom', {}, { error: 'Command plugin:webview|set_webview_zoom not allowed by ACL' },
      '{"mode":"fullscreen"}', []],
  ];
  const eventsNow = () => app.eval('window.__events');
  for (const [cmd, args, answer, file, events] of cases) {
    // Each row owns the events that arrive after the previous row went quiet.
    const earlier = (await eventsNow()).length;
    const ownEvents = async () => (await eventsNow()).slice(earlier);
    const got = await invoke(app, cmd, args);
    const where = `${cmd} ${JSON.stringify(args)}`;
    if (answer instanceof RegExp) {
      assert.ok(got.error, `${where} is refused`);
      assert.match(got.error, answer, where);
    } else {
      assert.deepEqual(got, answer, where);
    }
    assert.equal(home.read('display-mode.json'), file, where);
    // The events a command sends may arrive after its answer: wait for as many as expected,
    // then for no more to come.
    await waitFor(async () => (await ownEvents()).length >= events.length, { what: `the events of ${where}` })
      .catch(() => {});
    assert.deepEqual(await waitForQuiet(ownEvents, { what: `the events of ${where}` }), events, where);
  }

  const status = JSON.parse(await app.eval('window.__NATIVE__.invoke("update_status").then(s => JSON.stringify(s))'));
  assert.deepEqual(Object.keys(status), ['state', 'version', 'currentVersion', 'notes', 'downloaded', 'total', 'error']);

  // Granted plugin commands pass the check, though no page uses them.
  assert.deepEqual(await invoke(app, 'plugin:process|no_such_command', {}),
    { error: 'Command plugin:process|no_such_command not allowed by ACL' });
  for (const cmd of ['plugin:store|get', 'plugin:event|emit']) {
    const got = await invoke(app, cmd, {});
    assert.ok(!got.error?.includes('not allowed by ACL'), `${cmd}: ${JSON.stringify(got)}`);
  }

  const exited = app.exited;
  await invoke(app, 'quit_app').catch(() => {});
  assert.equal(await exited, 0);
});
