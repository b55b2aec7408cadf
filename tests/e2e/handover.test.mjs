// A second launch that cannot be handed over: the name's owner is stopped, or is not the
// program at all. The launch opens no window, says so in one line on standard error and ends
// with a failure status; the running window stays as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { buildDir, identifier, launch, makeHome, waitForWindow, windowsByTitle } from './support.mjs';

const refusal = /^single-instance: the running instance did not take the launch \(.+\)$/;

// Starts the program beside whatever holds the bus name and gives what the launch did.
async function refusedLaunch(t, home, title) {
  const started = Date.now();
  const second = launch({ home, env: { TESMOR_TITLE: title } });
  t.after(() => second.stop());
  const code = await second.exited;
  t.diagnostic(`the launch ended after ${((Date.now() - started) / 1000).toFixed(1)} s with ${code}`);
  return { code, lines: second.stderr.split('\n').filter(Boolean) };
}

test('a launch that a stopped instance does not take fails with one line', async (t) => {
  const home = makeHome();
  const title = 'TESMOR frozen';
  const first = launch({ home, env: { TESMOR_TITLE: title } });
  t.after(async () => { first.proc.kill('SIGCONT'); await first.stop(); home.remove(); });
  await waitForWindow(title);
  first.proc.kill('SIGSTOP');

  const { code, lines } = await refusedLaunch(t, home, title);
  assert.equal(code, 1);
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.match(lines[0], refusal);
  assert.equal((await windowsByTitle(title)).length, 1, 'the launch opened no window');
});

test('a launch whose bus name another process owns fails with one line', async (t) => {
  const home = makeHome();
  // Owns the name the program's single-instance plugin derives from its identifier.
  const squatter = spawn(join(buildDir, 'tests/native/platform/plugins/single_instance/bus_name_squatter'), [],
    { env: { ...process.env, PROBE_ID: identifier }, stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((r) => squatter.on('exit', r));
  t.after(async () => { squatter.kill(); await ended; home.remove(); });
  const owned = await new Promise((ok, fail) => {
    createInterface({ input: squatter.stdout }).once('line', ok);
    squatter.once('exit', () => fail(new Error('the squatter ended')));
  });
  assert.equal(owned, 'owned');

  const title = 'TESMOR squatted';
  const { code, lines } = await refusedLaunch(t, home, title);
  assert.equal(code, 1);
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.match(lines[0], refusal);
  assert.equal((await windowsByTitle(title)).length, 0, 'the launch opened no window');
});
