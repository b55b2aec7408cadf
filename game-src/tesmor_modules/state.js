// Game-state module: the flags that tell whether a game is running. A fresh page runs no game.
// Readers (the update client among them) only see read-only boolean getters.
(function () {
  'use strict';

  var FLAG_NAMES = ['gameOver', 'isMultiplayer', 'isBotGame', 'isLocalGame', 'isSpectator'];
  var flags = {
    gameOver: false,
    isMultiplayer: false,
    isBotGame: false,
    isLocalGame: false,
    isSpectator: false
  };

  var api = {
    // The game code's one way to change the flags. `changes` maps flag names to values; every
    // value is taken as a boolean, unknown names and non-object arguments are ignored.
    _setFlags: function (changes) {
      if (!changes || typeof changes !== 'object') return;
      for (var i = 0; i < FLAG_NAMES.length; i++) {
        var name = FLAG_NAMES[i];
        if (Object.prototype.hasOwnProperty.call(changes, name)) flags[name] = !!changes[name];
      }
    }
  };

  FLAG_NAMES.forEach(function (name) {
    Object.defineProperty(api, name, {
      enumerable: true,
      get: function () { return flags[name]; }
    });
  });

  window.TesmorState = api;
})();
