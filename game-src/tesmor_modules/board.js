// Board geometry: the hub "center" and five rings of sixteen nodes ("r<ring>-s<line>", ring 1
// innermost, line 0 at 12 o'clock, lines clockwise). A radial line runs through the hub and
// continues on line + 8. Only topology lives here; screen positions belong to the renderer.
(function () {
  'use strict';

  var CENTER = 'center';
  var RINGS = 5;
  var LINES = 16;
  var ID_PATTERN = /^r([1-5])-s(\d{1,2})$/;

  function nodeId(ring, line) {
    if (ring === 0) return CENTER;
    return 'r' + ring + '-s' + line;
  }

  // {ring, line} of a node id (ring 0 and line null for the hub), or null for anything else.
  function parse(id) {
    if (id === CENTER) return { ring: 0, line: null };
    if (typeof id !== 'string') return null;
    var m = ID_PATTERN.exec(id);
    if (!m) return null;
    var line = Number(m[2]);
    if (line >= LINES || String(line) !== m[2]) return null;
    return { ring: Number(m[1]), line: line };
  }

  function isNode(id) {
    return parse(id) !== null;
  }

  function wrap(line) {
    return ((line % LINES) + LINES) % LINES;
  }

  // The line that continues `line` on the far side of the hub.
  function oppositeLine(line) {
    return wrap(line + LINES / 2);
  }

  // The two neighbours along the node's own ring (none for the hub).
  function ringNeighbors(id) {
    var p = parse(id);
    if (!p || p.ring === 0) return [];
    return [nodeId(p.ring, wrap(p.line - 1)), nodeId(p.ring, wrap(p.line + 1))];
  }

  // Neighbours along radial lines: inwards and outwards on the same line; ring 1 meets the hub,
  // and the hub meets every node of ring 1.
  function radialNeighbors(id) {
    var p = parse(id);
    if (!p) return [];
    if (p.ring === 0) {
      var inner = [];
      for (var l = 0; l < LINES; l++) inner.push(nodeId(1, l));
      return inner;
    }
    var out = [p.ring === 1 ? CENTER : nodeId(p.ring - 1, p.line)];
    if (p.ring < RINGS) out.push(nodeId(p.ring + 1, p.line));
    return out;
  }

  function neighbors(id) {
    return ringNeighbors(id).concat(radialNeighbors(id));
  }

  function areAdjacent(a, b) {
    return neighbors(a).indexOf(b) !== -1;
  }

  function isRingNeighbor(a, b) {
    return ringNeighbors(a).indexOf(b) !== -1;
  }

  // Both nodes on one ring (the hub lies on none).
  function sameRing(a, b) {
    var pa = parse(a);
    var pb = parse(b);
    return !!pa && !!pb && pa.ring > 0 && pa.ring === pb.ring;
  }

  // Both nodes on one straight radial line, counting the continuation through the hub.
  function sameLine(a, b) {
    var pa = parse(a);
    var pb = parse(b);
    if (!pa || !pb) return false;
    if (pa.ring === 0 || pb.ring === 0) return true;
    return pa.line === pb.line || pa.line === oppositeLine(pb.line);
  }

  var ALL_NODES = [CENTER];
  for (var r = 1; r <= RINGS; r++) {
    for (var s = 0; s < LINES; s++) ALL_NODES.push(nodeId(r, s));
  }
  Object.freeze(ALL_NODES);

  window.TesmorBoard = {
    CENTER: CENTER,
    RINGS: RINGS,
    LINES: LINES,
    ALL_NODES: ALL_NODES,
    nodeId: nodeId,
    parse: parse,
    isNode: isNode,
    ringOf: function (id) { var p = parse(id); return p ? p.ring : null; },
    lineOf: function (id) { var p = parse(id); return p ? p.line : null; },
    oppositeLine: oppositeLine,
    ringNeighbors: ringNeighbors,
    radialNeighbors: radialNeighbors,
    neighbors: neighbors,
    areAdjacent: areAdjacent,
    isRingNeighbor: isRingNeighbor,
    sameRing: sameRing,
    sameLine: sameLine
  };
})();
