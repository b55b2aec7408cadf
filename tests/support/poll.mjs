// Waiting in the JavaScript tests for something that happens on its own time (a page's events, a
// window manager's answer, a server's log): poll until it holds. Timeouts are failure bounds only,
// generous for a loaded machine running test files side by side: a wait that holds ends at once.

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it gives a truthy value, and gives that value. A throw counts as "not yet"
// (a window or page may not be there to ask); the last one is told when the wait times out.
export async function waitFor(fn, { timeout = 60000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
}

// Waits until `fn` has given the same value (compared as JSON) for `quiet` ms in a row, and gives
// that value: after the awaited change has happened, nothing more follows it. Fails when the
// value is still changing after `timeout` ms.
export async function waitForQuiet(fn, { quiet = 1000, timeout = 60000, interval = 50, what = 'quiet' } = {}) {
  const end = Date.now() + timeout;
  let value = await fn();
  let text = JSON.stringify(value);
  let since = Date.now();
  while (Date.now() < end) {
    await sleep(interval);
    const next = await fn();
    const nextText = JSON.stringify(next);
    if (nextText !== text) {
      value = next;
      text = nextText;
      since = Date.now();
    } else if (Date.now() - since >= quiet) {
      return value;
    }
  }
  throw new Error(`timed out waiting for ${what}: the value kept changing, last ${text}`);
}
