// The end of a run of the program, as the tests see it: once `stop()` has settled, no process
// of the run is left, not even the web view's processes that outlive the program by a moment,
// so nothing of it can reach the server of the next test; a process of the run that stays is
// killed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { launch, makeHome, newRun } from './support.mjs';

// A process by its pid and start time, so that a pid used again does not count as the same.
function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { pid, ppid: Number(fields[1]), state: fields[0], start: fields[19] };
  } catch {
    return null;
  }
}

function childrenOf(pid) {
  return readdirSync('/proc').filter((n) => /^\d+$/.test(n)).map((n) => stat(Number(n))).filter((s) => s && s.ppid === pid);
}

function living(procs) {
  return procs.filter((p) => {
    const now = stat(p.pid);
    return now !== null && now.start === p.start && now.state !== 'Z';
  });
}

test('once stop() has settled, no process the program started is left', async (t) => {
  const home = makeHome();
  const app = launch({ home, harness: true, env: { TESMOR_MULTI: '1', TESMOR_TITLE: 'TESMOR run end' } });
  t.after(async () => { await app.stop(); home.remove(); });
  await app.ready();
  const started = childrenOf(app.proc.pid);
  assert.ok(started.length >= 2, `the web view's network and web processes: ${JSON.stringify(started)}`);
  await app.stop();
  assert.deepEqual(living(started), []);
});

test('a process of the run that does not end is killed once the grace is over', async (t) => {
  const run = newRun();
  // The shell leaves a child behind and ends; the child, carrying the run's mark, stays.
  const shell = spawn('sh', ['-c', 'sleep 600 >/dev/null 2>&1 & echo $!'], { env: { ...process.env, ...run.env }, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  shell.stdout.on('data', (d) => { out += d; });
  await new Promise((r) => shell.on('close', r));
  const left = stat(Number(out.trim()));
  t.after(() => { if (living([left]).length) process.kill(left.pid, 'SIGKILL'); });
  assert.equal(living([left]).length, 1, 'the child outlived the shell');
  await run.ended({ grace: 0 });
  assert.deepEqual(living([left]), []);
});
