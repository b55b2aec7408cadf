
// Desktop bridge: the last part of the main window's initialization script. It runs before the
// page's own scripts in every document of the top-level frame and gives the page `tesmorDesktop`,
// its one way to the shell's commands, and turns the shell's events into page state. Pages tell
// the desktop shell from a browser by the presence of `tesmorDesktop`.
(function () {
  'use strict';

  var w = window;
  var native = w.__NATIVE__;
  // Without the framework's script bridge the page runs as in a browser: define nothing.
  if (!native || typeof native.invoke !== 'function') return;

  var fullscreenListeners = [];

  function invoke(cmd, args) {
    return arguments.length > 1 ? native.invoke(cmd, args) : native.invoke(cmd);
  }

  // Page callbacks are the page's business: one that throws must not stop the others.
  function callEach(list, payload) {
    for (var i = 0; i < list.length; i++) {
      try {
        list[i](payload);
      } catch { /* swallowed */ }
    }
  }

  function payloadOf(event) {
    return event ? event.payload : undefined;
  }

  function onFullscreenChanged(event) {
    callEach(fullscreenListeners.slice(), payloadOf(event));
  }

  function onUpdaterFailed(event) {
    var payload = payloadOf(event);
    var message = 'unknown error';
    if (payload) {
      try {
        message = String(payload);
      } catch { /* keep the fallback text */ }
    }
    w.__tesmorUpdaterError = message;
    try {
      console.error('[updater] ' + message);
    } catch { /* swallowed */ }
    try {
      if (typeof w._applyVersionTags === 'function') w._applyVersionTags();
    } catch { /* swallowed */ }
  }

  function onUpdateStatus(event) {
    var payload = payloadOf(event);
    w.__tesmorUpdateStatus = payload;
    var cbs = w.__tesmorUpdateCbs;
    // A snapshot: a listener registered while this runs waits for the next event.
    if (cbs && typeof cbs.length === 'number') callEach(Array.prototype.slice.call(cbs), payload);
  }

  function subscribe(name, handler) {
    try {
      var r = native.listen(name, handler);
      if (r && typeof r.then === 'function') r.then(null, function () {});
    } catch { /* the page works without this event */ }
  }

  if (typeof native.listen === 'function') {
    subscribe('fullscreen-changed', onFullscreenChanged);
    subscribe('updater-failed', onUpdaterFailed);
    subscribe('update-status', onUpdateStatus);
  }

  function quit() {
    try {
      invoke('quit_app');
    } catch { /* swallowed */ }
  }

  w.tesmorDesktop = {
    getDisplayMode: function () { return invoke('get_display_mode'); },
    setDisplayMode: function (mode) { return invoke('set_display_mode', { mode: mode }); },
    applyDisplayMode: function (mode) { return invoke('apply_display_mode', { mode: mode }); },
    bootDisplayMode: function () { return invoke('boot_display_mode'); },
    isFullScreen: function () { return invoke('is_fullscreen'); },
    onFullScreenChanged: function (cb) { fullscreenListeners.push(cb); },
    updateStatus: function () { return invoke('update_status'); },
    updateDownload: function () { return invoke('update_download'); },
    updateInstall: function () { return invoke('update_install'); },
    onUpdateStatus: function (cb) {
      if (!Array.isArray(w.__tesmorUpdateCbs)) w.__tesmorUpdateCbs = [];
      w.__tesmorUpdateCbs.push(cb);
    },
    quit: quit
  };

  // The menu's QUIT button calls window.close(); in the shell that ends the program.
  w.close = quit;
})();
