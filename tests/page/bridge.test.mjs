// The desktop bridge script (src/desktop/bridge.js) run as the shell runs it, at document start
// before the page, against a fake of the framework's script bridge `__NATIVE__`: the members of
// tesmorDesktop, their order and the commands and arguments they invoke, the three
// subscriptions, the fullscreen and update-status listeners, the buffered status, the update
// failure with its console error and repaint, window.close, and the cases where the framework's
// bridge or parts of it are missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServers, openPage, readBridgeScript, installFakeNative } from './support.mjs';
import { waitFor } from '../support/poll.mjs';

const BLANK = '<!DOCTYPE html><html><head><title>blank</title></head><body></body></html>';
const MEMBERS = [
  'getDisplayMode', 'setDisplayMode', 'applyDisplayMode', 'bootDisplayMode', 'isFullScreen',
  'onFullScreenChanged', 'updateStatus', 'updateDownload', 'updateInstall', 'onUpdateStatus', 'quit',
];

let browser;
let servers;

useBrowserAndServers((b, s) => {
  browser = b;
  servers = s;
}, (s) => s.content.override('/blank.html', BLANK));

async function blankPage(native = {}, initScripts = []) {
  const p = await openPage(browser, { native, initScripts });
  await p.page.goto(servers.content.origin + '/blank.html');
  return p;
}

test('the script text begins and ends with a line feed and holds no embedding delimiter', async () => {
  const src = await readBridgeScript();
  assert.equal(src[0], '\n');
  assert.equal(src[src.length - 1], '\n');
  assert.equal(src.includes(')__EMBED__"'), false);
});

test('tesmorDesktop has its eleven members in order, all functions', async () => {
  const p = await blankPage();
  try {
    const r = await p.page.evaluate(() => Object.keys(window.tesmorDesktop).map((k) => [k, typeof window.tesmorDesktop[k]]));
    assert.deepEqual(r, MEMBERS.map((m) => [m, 'function']));
  } finally {
    await p.close();
  }
});

test('each command member invokes its command with its arguments and returns the very promise', async () => {
  const rows = [
    // [member, call arguments, command, arguments object (null: none passed)]
    ['getDisplayMode', [], 'get_display_mode', null],
    ['setDisplayMode', ['windowed'], 'set_display_mode', { mode: 'windowed' }],
    ['setDisplayMode', ['anything at all'], 'set_display_mode', { mode: 'anything at all' }],
    ['setDisplayMode', [42], 'set_display_mode', { mode: 42 }],
    ['applyDisplayMode', ['fullscreen'], 'apply_display_mode', { mode: 'fullscreen' }],
    ['applyDisplayMode', [null], 'apply_display_mode', { mode: null }],
    ['bootDisplayMode', [], 'boot_display_mode', null],
    ['isFullScreen', [], 'is_fullscreen', null],
    ['updateStatus', [], 'update_status', null],
    ['updateDownload', [], 'update_download', null],
    ['updateInstall', [], 'update_install', null],
  ];
  const p = await blankPage({ responses: { get_display_mode: { value: 'windowed' }, is_fullscreen: { value: true } } });
  try {
    for (const [member, args, cmd, argsObject] of rows) {
      const r = await p.page.evaluate(async ({ member, args }) => {
        const before = __fake.calls.length;
        const returned = window.tesmorDesktop[member](...args);
        const call = __fake.calls[before];
        return {
          calls: __fake.calls.length - before,
          cmd: call.cmd,
          args: call.args,
          argc: call.argc,
          same: returned === __fake.promises[__fake.promises.length - 1],
          value: await returned,
        };
      }, { member, args });
      assert.equal(r.calls, 1, member);
      assert.equal(r.cmd, cmd, member);
      assert.equal(r.same, true, `${member} returns the invoke promise unchanged`);
      if (argsObject === null) assert.equal(r.argc, 1, `${member} passes no arguments object`);
      else assert.deepEqual([r.argc, r.args], [2, argsObject], member);
    }
    const values = await p.page.evaluate(async () => [await tesmorDesktop.getDisplayMode(), await tesmorDesktop.isFullScreen()]);
    assert.deepEqual(values, ['windowed', true]);
  } finally {
    await p.close();
  }
});

test('a command failure reaches the caller as the rejection, unchanged', async () => {
  const p = await blankPage({ responses: { update_install: { reject: 'signature mismatch' }, set_display_mode: { reject: 'no window' } } });
  try {
    const r = await p.page.evaluate(async () => {
      const out = [];
      for (const f of [() => tesmorDesktop.updateInstall(), () => tesmorDesktop.setDisplayMode('x')]) {
        try {
          await f();
          out.push('resolved');
        } catch (e) {
          out.push(e);
        }
      }
      return out;
    });
    assert.deepEqual(r, ['signature mismatch', 'no window']);
  } finally {
    await p.close();
  }
});

test('subscribes to the three events once each, in order', async () => {
  const p = await blankPage();
  try {
    assert.deepEqual(await p.page.evaluate(() => __fake.subs), ['fullscreen-changed', 'updater-failed', 'update-status']);
    // A fresh document starts again with nothing carried over.
    await p.page.evaluate(() => {
      tesmorDesktop.onUpdateStatus(() => {});
      __fake.emit('update-status', { state: 'checking' });
    });
    await p.page.reload();
    const r = await p.page.evaluate(() => ({ subs: __fake.subs, cbs: typeof window.__tesmorUpdateCbs, status: typeof window.__tesmorUpdateStatus }));
    assert.deepEqual(r, { subs: ['fullscreen-changed', 'updater-failed', 'update-status'], cbs: 'undefined', status: 'undefined' });
  } finally {
    await p.close();
  }
});

test('fullscreen listeners get the payload in order; a throwing one does not stop the rest', async () => {
  const p = await blankPage();
  try {
    const r = await p.page.evaluate(() => {
      const seen = [];
      const a = (v) => seen.push(['a', v]);
      tesmorDesktop.onFullScreenChanged(a);
      tesmorDesktop.onFullScreenChanged(() => { throw new Error('listener failed'); });
      tesmorDesktop.onFullScreenChanged((v) => seen.push(['c', v]));
      tesmorDesktop.onFullScreenChanged(a);
      const returned = tesmorDesktop.onFullScreenChanged('not a function');
      __fake.emit('fullscreen-changed', true);
      __fake.emit('fullscreen-changed', false);
      return { seen, returned: returned === undefined };
    });
    assert.deepEqual(r, {
      seen: [['a', true], ['c', true], ['a', true], ['a', false], ['c', false], ['a', false]],
      returned: true,
    });
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('update-status: buffered before any listener, no replay, listeners in order, throws swallowed', async () => {
  const p = await blankPage();
  try {
    const r = await p.page.evaluate(() => {
      const out = {};
      const first = { state: 'checking', version: '', currentVersion: '0.15.10608', notes: '', downloaded: 0, total: 0, error: '' };
      __fake.emit('update-status', first);
      out.buffered = window.__tesmorUpdateStatus === first;
      out.cbsBefore = typeof window.__tesmorUpdateCbs;
      const seen = [];
      const a = (s) => seen.push(['a', s.state]);
      tesmorDesktop.onUpdateStatus(a);
      out.cbsCreated = Array.isArray(window.__tesmorUpdateCbs) && window.__tesmorUpdateCbs.length === 1;
      out.replayed = seen.length;
      tesmorDesktop.onUpdateStatus(() => { throw new Error('listener failed'); });
      tesmorDesktop.onUpdateStatus((s) => {
        seen.push(['c', s.state]);
        // Registered during delivery: waits for the next event.
        if (!window.__lateAdded) {
          window.__lateAdded = true;
          tesmorDesktop.onUpdateStatus((t) => seen.push(['late', t.state]));
        }
      });
      tesmorDesktop.onUpdateStatus(a);
      const second = { state: 'available', version: '0.15.10609' };
      __fake.emit('update-status', second);
      out.bufferedSecond = window.__tesmorUpdateStatus === second;
      __fake.emit('update-status', { state: 'downloading' });
      out.seen = seen;
      out.cbs = window.__tesmorUpdateCbs.length;
      return out;
    });
    assert.deepEqual(r, {
      buffered: true,
      cbsBefore: 'undefined',
      cbsCreated: true,
      replayed: 0,
      bufferedSecond: true,
      seen: [
        ['a', 'available'], ['c', 'available'], ['a', 'available'],
        ['a', 'downloading'], ['c', 'downloading'], ['a', 'downloading'], ['late', 'downloading'],
      ],
      cbs: 5,
    });
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('updater-failed: the text, "unknown error" for an empty payload, console error, repaint', async () => {
  const cases = [
    // [name, how the event is delivered, expected text]
    ['text payload', { payload: 'signature mismatch' }, 'signature mismatch'],
    ['empty payload', { payload: '' }, 'unknown error'],
    ['null payload', { payload: null }, 'unknown error'],
    ['false payload', { payload: false }, 'unknown error'],
    ['zero payload', { payload: 0 }, 'unknown error'],
    ['record without payload', { record: { event: 'updater-failed' } }, 'unknown error'],
    ['no record at all', { record: null }, 'unknown error'],
    ['number payload', { payload: 404 }, '404'],
    ['object payload', { objectPayload: true }, 'from object'],
  ];
  for (const [name, delivery, expected] of cases) {
    const p = await blankPage();
    try {
      const errorsBefore = p.consoleErrors.length;
      const r = await p.page.evaluate((d) => {
        let repaints = 0;
        window._applyVersionTags = (...args) => { repaints += 1 + args.length * 100; };
        if ('record' in d) __fake.emitRecord('updater-failed', d.record === null ? undefined : d.record);
        else if (d.objectPayload) __fake.emit('updater-failed', { toString() { return 'from object'; } });
        else __fake.emit('updater-failed', d.payload);
        return { error: window.__tesmorUpdaterError, repaints };
      }, delivery);
      assert.deepEqual(r, { error: expected, repaints: 1 }, name);
      await waitFor(() => p.consoleErrors.length > errorsBefore, { what: 'the console error', timeout: 30000, interval: 20 });
      assert.deepEqual(p.consoleErrors.slice(errorsBefore), ['[updater] ' + expected], name);
    } finally {
      await p.close();
    }
  }
});

test('updater-failed: later failures replace the text; a missing or throwing repaint is harmless', async () => {
  const p = await blankPage();
  try {
    const r = await p.page.evaluate(() => {
      const out = {};
      __fake.emit('updater-failed', 'first');
      out.noRepaint = window.__tesmorUpdaterError;
      window._applyVersionTags = () => { throw new Error('repaint failed'); };
      __fake.emit('updater-failed', 'second');
      out.throwingRepaint = window.__tesmorUpdaterError;
      const realError = console.error;
      console.error = () => { throw new Error('console failed'); };
      let repainted = false;
      window._applyVersionTags = () => { repainted = true; };
      __fake.emit('updater-failed', 'third');
      console.error = realError;
      out.throwingConsole = [window.__tesmorUpdaterError, repainted];
      return out;
    });
    assert.deepEqual(r, { noRepaint: 'first', throwingRepaint: 'second', throwingConsole: ['third', true] });
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});

test('window.close and quit invoke quit_app and return nothing', async () => {
  const p = await blankPage();
  try {
    const r = await p.page.evaluate(() => {
      const a = window.close();
      const b = tesmorDesktop.quit();
      return { a: a === undefined, b: b === undefined, same: window.close === tesmorDesktop.quit, calls: __fake.calls.map((c) => [c.cmd, c.argc]) };
    });
    assert.deepEqual(r, { a: true, b: true, same: true, calls: [['quit_app', 1], ['quit_app', 1]] });
  } finally {
    await p.close();
  }
});

test('quit swallows a throwing invoke and a rejected quit_app', async () => {
  for (const response of [{ throws: 'bridge gone' }, { reject: 'no app' }]) {
    const p = await blankPage({ responses: { quit_app: response } });
    try {
      const r = await p.page.evaluate(() => {
        try {
          return String(window.close());
        } catch (e) {
          return 'threw ' + e.message;
        }
      });
      assert.equal(r, 'undefined', JSON.stringify(response));
      assert.deepEqual(p.errors.filter((e) => !e.includes('no app')), [], JSON.stringify(response));
    } finally {
      await p.close();
    }
  }
});

test('nothing is defined when the framework bridge or its invoke function is missing', async () => {
  for (const shape of ['none', 'noInvoke', 'invokeNotFn']) {
    const p = await blankPage({ shape });
    try {
      const r = await p.page.evaluate(() => ({
        desktop: typeof window.tesmorDesktop,
        closeNative: /\[native code\]/.test(Function.prototype.toString.call(window.close)),
        subs: __fake.subs,
        cbs: typeof window.__tesmorUpdateCbs,
        status: typeof window.__tesmorUpdateStatus,
        error: typeof window.__tesmorUpdaterError,
      }));
      assert.deepEqual(r, { desktop: 'undefined', closeNative: true, subs: [], cbs: 'undefined', status: 'undefined', error: 'undefined' }, shape);
      assert.deepEqual(p.errors, [], shape);
    } finally {
      await p.close();
    }
  }
});

test('without the listen function nothing is subscribed but the commands work', async () => {
  const p = await blankPage({ shape: 'noListen' });
  try {
    const r = await p.page.evaluate(async () => {
      let called = false;
      tesmorDesktop.onUpdateStatus(() => { called = true; });
      tesmorDesktop.onFullScreenChanged(() => { called = true; });
      await tesmorDesktop.updateStatus();
      window.close();
      return { members: Object.keys(tesmorDesktop).length, called, cmds: __fake.calls.map((c) => c.cmd) };
    });
    assert.deepEqual(r, { members: 11, called: false, cmds: ['update_status', 'quit_app'] });
  } finally {
    await p.close();
  }
});

test('a subscription that fails does not keep the others from working', async () => {
  const p = await blankPage({ shape: 'listenThrows', throwFor: 'updater-failed' });
  try {
    const r = await p.page.evaluate(() => {
      const seen = [];
      tesmorDesktop.onFullScreenChanged((v) => seen.push(v));
      tesmorDesktop.onUpdateStatus((s) => seen.push(s.state));
      __fake.emit('fullscreen-changed', true);
      __fake.emit('update-status', { state: 'none' });
      return { subs: __fake.subs, seen, desktop: typeof tesmorDesktop };
    });
    assert.deepEqual(r, { subs: ['fullscreen-changed', 'update-status'], seen: [true, 'none'], desktop: 'object' });
  } finally {
    await p.close();
  }
});

test('a subscription the framework refuses leaves no unhandled rejection and the others work', async () => {
  // Before everything: every rejection no one handles is recorded.
  const recordUnhandled = () => {
    window.__unhandled = [];
    window.addEventListener('unhandledrejection', (e) => { window.__unhandled.push(String(e.reason)); });
  };
  // The framework refuses one event the way its permission check does: a rejected promise.
  const refuseListen = (refused) => {
    const listen = window.__NATIVE__.listen;
    window.__NATIVE__.listen = function (name, handler) {
      if (name !== refused) return listen.call(this, name, handler);
      return Promise.reject('Command plugin:event|listen not allowed by ACL');
    };
  };
  // A rejection nobody handles, made after the bridge ran: rejections are reported in the order
  // they happened, so once this one is seen, an unhandled one of the bridge would have been too.
  const lastUnhandled = () => { Promise.reject('after the bridge'); };
  const bridge = await readBridgeScript();
  for (const refused of ['fullscreen-changed', 'updater-failed', 'update-status']) {
    const p = await openPage(browser, {
      native: null,
      initScripts: [{ fn: recordUnhandled }, { fn: installFakeNative, arg: {} }, { fn: refuseListen, arg: refused }, bridge,
        { fn: lastUnhandled }],
    });
    try {
      await p.page.goto(servers.content.origin + '/blank.html');
      await waitFor(() => p.page.evaluate(() => window.__unhandled.length > 0), { what: 'the rejection made after the bridge', timeout: 30000, interval: 20 });
      const r = await p.page.evaluate(() => {
        const seen = [];
        tesmorDesktop.onFullScreenChanged((v) => seen.push(['fullscreen-changed', v]));
        tesmorDesktop.onUpdateStatus((s) => seen.push(['update-status', s.state]));
        __fake.emit('fullscreen-changed', true);
        __fake.emit('updater-failed', 'disk full');
        __fake.emit('update-status', { state: 'none' });
        return { unhandled: window.__unhandled, subs: __fake.subs, seen, error: window.__tesmorUpdaterError ?? null };
      });
      const all = [['fullscreen-changed', true], ['update-status', 'none']];
      assert.deepEqual(r, {
        unhandled: ['after the bridge'],
        subs: ['fullscreen-changed', 'updater-failed', 'update-status'].filter((e) => e !== refused),
        seen: all.filter(([e]) => e !== refused),
        error: refused === 'updater-failed' ? null : 'disk full',
      }, refused);
    } finally {
      await p.close();
    }
  }
});

test('the bridge runs before the page scripts, so the game page finds it', async () => {
  const p = await openPage(browser, { native: { responses: { update_status: { value: { state: 'none' } } } } });
  try {
    await p.page.goto(servers.content.origin + '/tesmor.html');
    const r = await p.page.evaluate(() => ({ cmds: __fake.calls.map((c) => c.cmd), mode: TesmorUpdater._state().mode }));
    assert.deepEqual(r, { cmds: ['update_status'], mode: 'done' });
  } finally {
    await p.close();
  }
});

test('updater-failed before the online client loaded: recorded, then shown by its first paint', async () => {
  const failEarly = () => window.__fake.emit('updater-failed', 'disk full');
  const p = await openPage(browser, { native: {}, initScripts: [{ fn: failEarly }] });
  try {
    await p.page.goto(servers.content.origin + '/tesmor.html');
    const r = await p.page.evaluate(() => ({ error: window.__tesmorUpdaterError, line: document.getElementById('splashVersionTag').textContent }));
    assert.deepEqual(r, { error: 'disk full', line: 'running TESMOR VERSION UNKNOWN — auto-update failed' });
    // A failure after the online client loaded repaints the line through _applyVersionTags.
    const repainted = await p.page.evaluate(() => {
      const tag = document.getElementById('splashVersionTag');
      tag.textContent = 'stale';
      __fake.emit('updater-failed', 'second failure');
      return [window.__tesmorUpdaterError, tag.textContent];
    });
    assert.deepEqual(repainted, ['second failure', 'running TESMOR VERSION UNKNOWN — auto-update failed']);
    await waitFor(() => p.consoleErrors.length >= 2, { what: 'both console errors', timeout: 30000, interval: 20 });
    assert.deepEqual(p.consoleErrors, ['[updater] disk full', '[updater] second failure']);
    assert.deepEqual(p.errors, []);
  } finally {
    await p.close();
  }
});
