// Fetch bridge: loaded first by every page. When the page has a game-server origin of its own
// (the desktop shell serves the page from its content scheme), server paths are sent to that
// origin with the session token; everything else stays with the page's own content.
(function () {
  'use strict';

  var w = window;
  var TOKEN_KEY = 'tesmor_token';
  var SERVER_PREFIXES = ['/presets/', '/upload/', '/api/', '/images/', '/avatars/'];
  // Reads of these carry the token too; every write carries it whatever the path.
  var AUTHED_READ_PREFIXES = ['/api/', '/upload/'];

  // A value set before us (the shell's initialization script) wins.
  if (w.__SERVER_URL__ === undefined) w.__SERVER_URL__ = '';

  // Origin of __SERVER_URL__ when it differs from the page's own, else null. Read on every call
  // so a page that sets the origin later is still honoured.
  function serverOrigin() {
    try {
      var raw = w.__SERVER_URL__;
      if (typeof raw !== 'string' || raw === '') return null;
      var origin = new URL(raw).origin;
      if (!origin || origin === 'null' || origin === w.location.origin) return null;
      return origin;
    } catch {
      return null;
    }
  }

  // Whether an address (absolute, root-relative or relative) resolves to the page's own content:
  // the page's scheme and host, no user info. Compared by scheme and host because the shell's
  // content scheme has no tuple origin. Media loaders refuse anything else, so a preset cannot
  // point the page at another host.
  function isOwnContent(p) {
    if (typeof p !== 'string' || p === '') return false;
    try {
      var u = new URL(p, w.location.href);
      return u.protocol === w.location.protocol && u.host === w.location.host &&
        u.username === '' && u.password === '';
    } catch {
      return false;
    }
  }

  function tokenMode() {
    return serverOrigin() !== null;
  }

  function getToken() {
    if (!tokenMode()) return null;
    try {
      var t = w.localStorage.getItem(TOKEN_KEY);
      return typeof t === 'string' && t !== '' ? t : null;
    } catch {
      return null;
    }
  }

  function setToken(token) {
    if (!tokenMode() || typeof token !== 'string' || token === '') return false;
    try {
      w.localStorage.setItem(TOKEN_KEY, token);
      return true;
    } catch {
      return false;
    }
  }

  function clearToken() {
    if (!tokenMode()) return false;
    try {
      w.localStorage.removeItem(TOKEN_KEY);
      return true;
    } catch {
      return false;
    }
  }

  // {Authorization: 'Bearer …'} in token mode with a stored token, else an empty object, so
  // callers can spread it into their own headers.
  function authHeaders() {
    var t = getToken();
    return t ? { Authorization: 'Bearer ' + t } : {};
  }

  function prefixOf(path) {
    for (var i = 0; i < SERVER_PREFIXES.length; i++) {
      if (path.indexOf(SERVER_PREFIXES[i]) === 0) return SERVER_PREFIXES[i];
    }
    return null;
  }

  function isWrite(init) {
    var m = init && init.method !== undefined && init.method !== null ? String(init.method) : 'GET';
    m = m.toUpperCase();
    return m !== 'GET' && m !== 'HEAD';
  }

  // A copy of init with the bearer header added; a caller's own Authorization header is kept.
  function withToken(init, token) {
    var copy = {};
    if (init) {
      for (var k in init) copy[k] = init[k];
    }
    var headers = new Headers(init && init.headers !== undefined ? init.headers : undefined);
    if (!headers.has('Authorization')) headers.set('Authorization', 'Bearer ' + token);
    copy.headers = headers;
    return copy;
  }

  var nativeFetch = w.fetch;

  function bridgedFetch(input, init) {
    if (typeof input === 'string') {
      var origin = serverOrigin();
      var prefix = origin !== null ? prefixOf(input) : null;
      if (prefix !== null) {
        try {
          var sendToken = isWrite(init) || AUTHED_READ_PREFIXES.indexOf(prefix) !== -1;
          var token = sendToken ? getToken() : null;
          var opts = token ? withToken(init, token) : init;
          return nativeFetch.call(w, origin + input, opts);
        } catch (e) {
          // fetch reports bad arguments as a rejection, never as a throw; keep that contract.
          return Promise.reject(e);
        }
      }
    }
    return nativeFetch.apply(w, arguments);
  }

  if (typeof nativeFetch === 'function') w.fetch = bridgedFetch;

  w.TesmorToken = {
    get: getToken,
    set: setToken,
    clear: clearToken,
    tokenMode: tokenMode,
    serverOrigin: serverOrigin,
    isOwnContent: isOwnContent,
    authHeaders: authHeaders,
    KEY: TOKEN_KEY
  };
})();
