// The framework's script bridge: window.__NATIVE__ with invoke, listen and the native side's
// event entry point. Runs at document start, before any script of the page.
(function () {
  'use strict';
  if (window.__NATIVE__) return;

  // Taken before the page can wrap or replace them.
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const endpoint = 'ipc://localhost/';

  // event name -> Map(listener id -> handler), in registration order
  const listeners = new Map();

  function describe(error) {
    return String(error && error.message ? error.message : error);
  }

  function invoke(cmd, args) {
    const name = String(cmd);
    let body;
    try {
      body = stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject('invalid args for command `' + name + '`: ' + describe(e));
    }
    return nativeFetch(endpoint + encodeURIComponent(name), { method: 'POST', body: body, cache: 'no-store' }).then(
      function (response) {
        return response.text().then(function (text) {
          if (!response.ok) throw text;
          if (text === '') return null;
          try {
            return parse(text);
          } catch {
            throw 'Command ' + name + ' gave an unreadable answer';
          }
        });
      },
      function (error) {
        throw 'Command ' + name + ' could not be sent: ' + describe(error);
      });
  }

  function unlisten(event, id) {
    const handlers = listeners.get(event);
    if (handlers) {
      handlers.delete(id);
      if (handlers.size === 0) listeners.delete(event);
    }
    return invoke('plugin:event|unlisten', { event: event, eventId: id }).then(function () {}, function () {});
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    return invoke('plugin:event|listen', { event: event }).then(function (id) {
      let handlers = listeners.get(event);
      if (!handlers) {
        handlers = new Map();
        listeners.set(event, handlers);
      }
      handlers.set(id, handler);
      return function () { return unlisten(event, id); };
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload === undefined ? null : payload });
  }

  // Called by native code with one event; a failing handler does not stop the others.
  function dispatch(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    Array.from(handlers).forEach(function (entry) {
      try {
        entry[1]({ event: event, id: entry[0], payload: payload });
      } catch (e) {
        try { console.error(e); } catch { /* nothing to report to */ }
      }
    });
  }

  const bridge = {};
  const fixed = { enumerable: true, writable: false, configurable: false };
  Object.defineProperty(bridge, 'invoke', Object.assign({ value: invoke }, fixed));
  Object.defineProperty(bridge, 'listen', Object.assign({ value: listen }, fixed));
  Object.defineProperty(bridge, 'emit', Object.assign({ value: emit }, fixed));
  Object.defineProperty(bridge, 'emitTo', Object.assign({ value: emitTo }, fixed));
  Object.defineProperty(bridge, '__dispatch', { value: dispatch, enumerable: false, writable: false, configurable: false });
  Object.defineProperty(window, '__NATIVE__', { value: bridge, enumerable: false, writable: false, configurable: false });
})();
