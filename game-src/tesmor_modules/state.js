// Game-state module: the flags that tell whether a game is running, and the board's pieces
// (node id to piece record). A fresh page runs no game and has an empty board. Readers (the
// update client, the sound engine) only see read-only getters.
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
  var PIECE_TYPES = ['bear', 'dragon', 'judge', 'cannon', 'cruiser'];
  var SIDES = ['player1', 'player2'];
  var pieces = {};

  // A copy of a piece record, or null when it is not one.
  function pieceRecord(value) {
    if (!value || typeof value !== 'object') return null;
    if (PIECE_TYPES.indexOf(value.type) === -1 || SIDES.indexOf(value.player) === -1) return null;
    var copy = {};
    for (var k in value) {
      if (Object.prototype.hasOwnProperty.call(value, k)) copy[k] = value[k];
    }
    copy.hasMoved = !!value.hasMoved;
    copy.player1Vestra = !!value.player1Vestra;
    copy.player2Vestra = !!value.player2Vestra;
    return copy;
  }

  var api = {
    // The game code's one way to change the flags. `changes` maps flag names to values; every
    // value is taken as a boolean, unknown names and non-object arguments are ignored.
    _setFlags: function (changes) {
      if (!changes || typeof changes !== 'object') return;
      for (var i = 0; i < FLAG_NAMES.length; i++) {
        var name = FLAG_NAMES[i];
        if (Object.prototype.hasOwnProperty.call(changes, name)) flags[name] = !!changes[name];
      }
    },
    // Replaces the board: `map` maps node ids to piece records. Entries whose key is not a node
    // id (when the board module is there to tell) or whose value is not a piece record are left
    // out; a non-object clears the board.
    _setPieces: function (map) {
      var next = {};
      if (map && typeof map === 'object') {
        var board = window.TesmorBoard;
        for (var id in map) {
          if (!Object.prototype.hasOwnProperty.call(map, id)) continue;
          if (board && typeof board.isNode === 'function' && !board.isNode(id)) continue;
          var rec = pieceRecord(map[id]);
          if (rec) next[id] = rec;
        }
      }
      pieces = next;
    },
    // The piece record on a node, or null.
    pieceAt: function (id) {
      return Object.prototype.hasOwnProperty.call(pieces, id) ? pieces[id] : null;
    }
  };

  Object.defineProperty(api, 'pieces', {
    enumerable: true,
    get: function () { return pieces; }
  });

  FLAG_NAMES.forEach(function (name) {
    Object.defineProperty(api, name, {
      enumerable: true,
      get: function () { return flags[name]; }
    });
  });

  window.TesmorState = api;
})();
