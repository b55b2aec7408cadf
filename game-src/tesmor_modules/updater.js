// In-page update client. Decides at boot, on timing alone, whether an update takes the screen:
// an update known within DECIDE_MS replaces the boot intro with the update screen, downloads and
// installs (the shell then restarts); a later one downloads in the background once no game runs
// and offers a restart pill. The update screen has no way out for the player on purpose: an older
// build does not work with the current server, so it gives way only when the update fails, stalls
// or cannot finish soon.
(function () {
  'use strict';

  var DECIDE_MS = 1500;
  var STALL_MS = 60000;
  // The takeover is there so that a quick download finishes before play; one that cannot finish
  // soon must not hold the player, and it goes on in the background. After ESTIMATE_AFTER_MS of
  // download its rate so far is a fair guide to the time left; a package without a total gives
  // none, so the screen never stays longer than TAKEOVER_MAX_MS either way.
  var ESTIMATE_AFTER_MS = 15000;
  var FINISH_WITHIN_MS = 180000;
  var TAKEOVER_MAX_MS = 300000;
  // How long the install waits for the frames that show "INSTALLING…" in a page that gets none
  // (a hidden window); a page still loading may draw only one frame a second or so.
  var PAINT_WAIT_MS = 5000;
  var IDLE_POLL_MS = 5000;
  var FAIL_PAUSE_MS = 1200;
  var MIB = 1048576;

  var mode = 'boot'; // "boot" | "takeover" | "background" | "done"
  var bridge = null;
  var continuation = null;
  var started = false;
  var proceeded = false;
  var els = null;
  var decideTimer = null;
  var stallTimer = null;
  var takeoverTimer = null;
  var downloadStart = 0;
  var failTimer = null;
  var idleTimer = null;
  var lastBytes = -1;
  var installing = false;
  // Set by the takeover's download too, so a stalled takeover that falls back to the background
  // path never asks for a second download.
  var downloadRequested = false;

  function noop() {}

  function text(v) {
    if (typeof v === 'string') return v;
    if (v === null || v === undefined) return '';
    try {
      return String(v);
    } catch {
      return '';
    }
  }

  function bytes(v) {
    var n = typeof v === 'number' ? v : Number(v);
    return isFinite(n) && n > 0 ? n : 0;
  }

  function bufferedStatus() {
    try {
      var s = window.__tesmorUpdateStatus;
      return s === undefined ? null : s;
    } catch {
      return null;
    }
  }

  // Calls a bridge member; throws and rejections are ignored (failures come back as statuses).
  function callBridge(name, arg) {
    try {
      var fn = bridge && bridge[name];
      if (typeof fn !== 'function') return;
      var r = arguments.length > 1 ? fn.call(bridge, arg) : fn.call(bridge);
      if (r && typeof r.then === 'function') r.then(noop, noop);
    } catch { /* ignored */ }
  }

  function proceed() {
    if (proceeded) return;
    proceeded = true;
    try {
      if (typeof continuation === 'function') continuation();
    } catch { /* the boot's own failure is not ours */ }
  }

  function clearTimer(t) {
    if (t !== null) clearTimeout(t);
    return null;
  }

  // --- version display -------------------------------------------------------------------

  function bareForm(s) {
    return text(s).replace(/-(?:local|dev|live)$/, '');
  }

  function displayForm(s) {
    var b = bareForm(s);
    if (b === '') return '';
    return b.charAt(0) === 'v' ? b : 'v' + b;
  }

  function firstNonEmpty(list) {
    for (var i = 0; i < list.length; i++) {
      if (list[i] !== '') return list[i];
    }
    return '';
  }

  function runningVersion(status) {
    var page = '';
    try {
      if (typeof window.TesmorVersion === 'function') page = text(window.TesmorVersion());
    } catch {
      page = '';
    }
    return displayForm(firstNonEmpty([page, text(status && status.currentVersion)]));
  }

  function isDigit(c) {
    return c >= 48 && c <= 57;
  }

  function isVersionTail(c) {
    return isDigit(c) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 46 || c === 45;
  }

  // The first version in free text: an optional "v", digits, one or more groups of "." and
  // digits, then any run of ASCII letters, digits, "." and "-". A scan over maximal digit runs
  // instead of a regular expression, which backtracks quadratically on a long run of digits and
  // the notes come from the server. A version can begin in a run only at its start, and only when
  // "." and a digit follow the run; the tail then takes every character it can.
  function findVersion(s) {
    var n = s.length;
    var i = 0;
    while (i < n) {
      if (!isDigit(s.charCodeAt(i))) {
        i++;
        continue;
      }
      var start = i;
      while (i < n && isDigit(s.charCodeAt(i))) i++;
      if (i + 1 < n && s.charCodeAt(i) === 46 && isDigit(s.charCodeAt(i + 1))) {
        if (start > 0 && s.charCodeAt(start - 1) === 118) start--;
        var end = i + 2;
        while (end < n && isVersionTail(s.charCodeAt(end))) end++;
        return s.slice(start, end);
      }
    }
    return '';
  }

  function offeredVersion(status) {
    return displayForm(firstNonEmpty([findVersion(text(status && status.notes)), text(status && status.version)]));
  }

  function mb(n) {
    return (n / MIB).toFixed(1);
  }

  // --- the update screen -----------------------------------------------------------------

  function elements() {
    if (els) return els;
    var root = document.getElementById('updateOverlay');
    if (!root) return null;
    els = {
      root: root,
      versions: document.getElementById('updVersions'),
      bar: document.getElementById('updBar'),
      detail: document.getElementById('updDetail'),
      restart: document.getElementById('updRestart'),
      restartBtn: document.getElementById('updRestartBtn')
    };
    return els;
  }

  function setDetail(s) {
    var e = elements();
    if (e && e.detail) e.detail.textContent = s;
  }

  function setBar(pct, indeterminate) {
    var e = elements();
    if (!e || !e.bar) return;
    e.bar.style.setProperty('--upd-bar-pct', pct);
    if (indeterminate) e.bar.classList.add('indeterminate');
    else e.bar.classList.remove('indeterminate');
  }

  function showScreen(status) {
    var e = elements();
    if (!e) return false;
    if (e.versions) {
      var running = runningVersion(status);
      var offered = offeredVersion(status) || '?';
      e.versions.textContent = running ? running + '  →  ' + offered : offered;
    }
    e.root.classList.add('show');
    // Without this the intro could fade in behind the screen; it is not restored.
    var intro = document.getElementById('bootIntroOverlay');
    if (intro) intro.style.display = 'none';
    return true;
  }

  // The update screen's time limits: the stall guard and the longest stay.
  function clearLimits() {
    stallTimer = clearTimer(stallTimer);
    takeoverTimer = clearTimer(takeoverTimer);
  }

  function hideScreen() {
    if (els) els.root.classList.remove('show');
    clearLimits();
  }

  function armStall() {
    stallTimer = clearTimer(stallTimer);
    stallTimer = setTimeout(giveWay, STALL_MS);
  }

  // The update screen gives way to the normal boot; the running download goes on and its "ready"
  // later shows the pill.
  function giveWay() {
    if (mode !== 'takeover') return;
    mode = 'background';
    hideScreen();
    proceed();
  }

  // Whether the download, at its rate since it was asked for, cannot finish within
  // FINISH_WITHIN_MS; undecided before ESTIMATE_AFTER_MS and without a total.
  function tooSlow(got, total) {
    var elapsed = Date.now() - downloadStart;
    if (elapsed < ESTIMATE_AFTER_MS || !total || got >= total) return false;
    return got <= 0 || ((total - got) * elapsed) / got > FINISH_WITHIN_MS;
  }

  // The install holds the shell's main thread until the restart, so "INSTALLING…" set in the same
  // task would never be painted: the install waits for two frames, the second showing that the
  // first was drawn, or for PAINT_WAIT_MS where no frames come.
  function afterPaint(fn) {
    var done = false;
    var timer = null;
    function run() {
      if (done) return;
      done = true;
      timer = clearTimer(timer);
      fn();
    }
    timer = setTimeout(run, PAINT_WAIT_MS);
    try {
      requestAnimationFrame(function () {
        requestAnimationFrame(run);
      });
    } catch { /* the timer installs */ }
  }

  function install() {
    if (installing) return;
    installing = true;
    afterPaint(function () {
      callBridge('updateInstall');
    });
  }

  function renderTakeover(status) {
    switch (status.state) {
      case 'available':
        setDetail('PREPARING…');
        break;
      case 'downloading': {
        var got = bytes(status.downloaded);
        var total = bytes(status.total);
        // Only a new byte count is a sign of life; repeated progress is not.
        if (got !== lastBytes) {
          lastBytes = got;
          armStall();
        }
        var pct = total ? Math.min(100, (got / total) * 100) : 0;
        if (total) {
          setBar(pct.toFixed(1), false);
          setDetail(mb(got) + ' / ' + mb(total) + ' MB  ·  ' + Math.round(pct) + '%');
        } else {
          setBar('100', true);
          setDetail('DOWNLOADING ' + mb(got) + ' MB…');
        }
        if (tooSlow(got, total)) giveWay();
        break;
      }
      case 'ready':
        clearLimits();
        setBar('100', false);
        setDetail('INSTALLING…');
        install();
        break;
      case 'failed':
        setDetail('UPDATE FAILED — CONTINUING…');
        // The failure text must stay up for the whole pause, so no time limit may cut it.
        clearLimits();
        if (failTimer === null) {
          failTimer = setTimeout(function () {
            failTimer = null;
            mode = 'done';
            hideScreen();
            proceed();
          }, FAIL_PAUSE_MS);
        }
        break;
      default:
        break;
    }
  }

  // --- background path -------------------------------------------------------------------

  function gameInProgress() {
    try {
      var st = window.TesmorState;
      if (!st) return false;
      return !st.gameOver && !!(st.isMultiplayer || st.isBotGame || st.isLocalGame || st.isSpectator);
    } catch {
      return false;
    }
  }

  function startBackgroundDownload() {
    if (downloadRequested) return;
    if (gameInProgress()) {
      if (idleTimer === null) {
        idleTimer = setTimeout(function () {
          idleTimer = null;
          if (mode === 'background') startBackgroundDownload();
        }, IDLE_POLL_MS);
      }
      return;
    }
    downloadRequested = true;
    callBridge('updateDownload');
  }

  function showPill(status) {
    var e = elements();
    if (!e || !e.restart) return;
    var btn = e.restartBtn;
    // After a failed install from the pill the button keeps its "INSTALLING…".
    if (btn && !installing) {
      btn.textContent = 'UPDATE READY — RESTART';
      btn.onclick = function () {
        if (installing) return;
        btn.textContent = 'INSTALLING…';
        install();
      };
    }
    e.restart.title = 'TESMOR ' + offeredVersion(status) + ' is ready to install';
    e.restart.classList.add('show');
  }

  function renderBackground(status) {
    if (status.state === 'available') startBackgroundDownload();
    else if (status.state === 'ready') showPill(status);
  }

  // --- deciding --------------------------------------------------------------------------

  function decide(status) {
    var state = status.state;
    if (state === 'checking') return;
    decideTimer = clearTimer(decideTimer);
    if (state === 'available') {
      mode = 'takeover';
      if (!showScreen(status)) {
        mode = 'background';
        proceed();
        startBackgroundDownload();
        return;
      }
      armStall();
      takeoverTimer = setTimeout(giveWay, TAKEOVER_MAX_MS);
      downloadStart = Date.now();
      downloadRequested = true;
      callBridge('updateDownload');
      renderTakeover(status);
      return;
    }
    mode = 'done';
    proceed();
  }

  function handleStatus(status) {
    try {
      if (!status || typeof status !== 'object') return;
      if (mode === 'boot') decide(status);
      else if (mode === 'takeover') renderTakeover(status);
      else if (mode === 'background') renderBackground(status);
    } catch { /* a malformed status must not break the boot */ }
  }

  function onDecideTimer() {
    decideTimer = null;
    if (mode !== 'boot') return;
    mode = 'background';
    proceed();
    var s = bufferedStatus();
    if (s) handleStatus(s);
  }

  // A check that failed before any page script subscribed sent its "updater-failed" event to
  // nobody, so the pulled status is the only news of it: record it as that event would have, and
  // repaint the version line.
  function recordPulledFailure(status) {
    try {
      if (!status || typeof status !== 'object' || status.state !== 'failed') return;
      if (window.__tesmorUpdaterError) return;
      var message = status.error ? text(status.error) : '';
      window.__tesmorUpdaterError = message !== '' ? message : 'unknown error';
    } catch {
      return;
    }
    try {
      if (typeof window._applyVersionTags === 'function') window._applyVersionTags();
    } catch { /* the online client's failure is not ours */ }
  }

  function onPulled(status) {
    recordPulledFailure(status);
    handleStatus(status);
  }

  function pullFailed() {
    decideTimer = clearTimer(decideTimer);
    // Nothing updates the screen in "done", so it must not be left over the game.
    if (mode === 'takeover') hideScreen();
    mode = 'done';
    proceed();
  }

  function decideAtBoot(proceedCb) {
    if (started) return;
    started = true;
    continuation = proceedCb;
    try {
      bridge = window.tesmorDesktop || null;
    } catch {
      bridge = null;
    }
    var hasPull;
    try {
      hasPull = !!bridge && typeof bridge.updateStatus === 'function';
    } catch {
      hasPull = false;
    }
    if (!hasPull) {
      mode = 'done';
      proceed();
      return;
    }

    decideTimer = setTimeout(onDecideTimer, DECIDE_MS);
    callBridge('onUpdateStatus', handleStatus);

    // The pull is the authoritative first read: a fast check may have finished before any page
    // script ran, and its event then sits only in the buffer.
    try {
      Promise.resolve(bridge.updateStatus()).then(onPulled, pullFailed).then(noop, noop);
    } catch {
      pullFailed();
    }

    var buffered = bufferedStatus();
    if (buffered) handleStatus(buffered);
  }

  window.TesmorUpdater = {
    decideAtBoot: decideAtBoot,
    _state: function () {
      return { mode: mode, status: bufferedStatus() };
    },
    _findVersion: function (s) {
      return findVersion(text(s));
    }
  };
})();
