// The board's topology as game-src/tesmor_modules/board.js publishes it (TesmorBoard): node ids,
// rings, neighbours and the radial line through the hub.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';
import path from 'node:path';
import { CONTENT_DIR } from './support.mjs';

// The module is a classic script that publishes on `window`; run it as the page would, with
// nothing else around it.
function loadBoard() {
  const source = fs.readFileSync(path.join(CONTENT_DIR, 'tesmor_modules/board.js'), 'utf8');
  const window = {};
  vm.runInNewContext(source, { window }, { filename: 'board.js' });
  return window.TesmorBoard;
}

const B = loadBoard();
// vm results come from another realm: compare them as plain JSON values.
const plain = (v) => JSON.parse(JSON.stringify(v));
const ring = (r) => Array.from({ length: 16 }, (_, l) => `r${r}-s${l}`);

test('the board is the hub and five rings of sixteen nodes, listed once each and frozen', () => {
  assert.equal(B.CENTER, 'center');
  assert.equal(B.RINGS, 5);
  assert.equal(B.LINES, 16);
  assert.deepEqual(plain(B.ALL_NODES), ['center', ...ring(1), ...ring(2), ...ring(3), ...ring(4), ...ring(5)]);
  assert.ok(Object.isFrozen(B.ALL_NODES));
  assert.throws(() => { 'use strict'; B.ALL_NODES.push('r6-s0'); });
  assert.equal(B.ALL_NODES.length, 81);
});

test('every node id names itself: nodeId, parse, ringOf and lineOf agree on each', () => {
  for (const id of B.ALL_NODES) {
    const p = B.parse(id);
    assert.ok(B.isNode(id), id);
    assert.equal(B.nodeId(p.ring, p.line), id);
    assert.equal(B.ringOf(id), p.ring);
    assert.equal(B.lineOf(id), p.line);
  }
});

test('parse reads a ring and a line from a node id', () => {
  const cases = [
    ['center', { ring: 0, line: null }],
    ['r1-s0', { ring: 1, line: 0 }],
    ['r1-s15', { ring: 1, line: 15 }],
    ['r3-s7', { ring: 3, line: 7 }],
    ['r5-s10', { ring: 5, line: 10 }],
  ];
  for (const [id, want] of cases) {
    assert.deepEqual(plain(B.parse(id)), want, id);
    assert.equal(B.ringOf(id), want.ring, id);
    assert.equal(B.lineOf(id), want.line, id);
  }
  assert.equal(B.nodeId(0, 3), 'center');
  assert.equal(B.nodeId(4, 12), 'r4-s12');
});

test('anything but a node id is no node', () => {
  const notNodes = [
    'r0-s0', 'r6-s0', 'r1-s16', 'r1-s99', 'r1-s01', 'r1-s00', 'r1-s', 'r-s1', 'r10-s1', 'r1-s-1',
    'R1-s0', 'r1-S0', ' r1-s0', 'r1-s0 ', 'r1-s0\n', 'r1s0', 'r1-s1x', 'Center', 'centre', 'center ', '',
    null, undefined, 0, 1, {}, [], ['r1-s0'], { ring: 1, line: 0 }, true,
  ];
  for (const v of notNodes) {
    const label = JSON.stringify(v) ?? String(v);
    assert.equal(B.parse(v), null, label);
    assert.equal(B.isNode(v), false, label);
    assert.equal(B.ringOf(v), null, label);
    assert.equal(B.lineOf(v), null, label);
    assert.deepEqual(plain(B.neighbors(v)), [], label);
    assert.equal(B.areAdjacent(v, 'r1-s0'), false, label);
    assert.equal(B.areAdjacent('center', v), false, label);
    assert.equal(B.sameRing(v, 'r1-s0'), false, label);
    assert.equal(B.sameLine(v, 'center'), false, label);
    assert.equal(B.sameLine('r1-s0', v), false, label);
  }
});

test('the opposite line is eight lines round, wrapping both ways', () => {
  const cases = [[0, 8], [1, 9], [7, 15], [8, 0], [9, 1], [15, 7], [-1, 7], [16, 8], [24, 0], [-16, 8]];
  for (const [line, want] of cases) assert.equal(B.oppositeLine(line), want, String(line));
});

test('ring neighbours are the two nodes either side on the same ring, wrapping at line 0', () => {
  const cases = [
    ['r1-s0', ['r1-s15', 'r1-s1']],
    ['r1-s15', ['r1-s14', 'r1-s0']],
    ['r3-s7', ['r3-s6', 'r3-s8']],
    ['r5-s0', ['r5-s15', 'r5-s1']],
    ['center', []],
  ];
  for (const [id, want] of cases) assert.deepEqual(plain(B.ringNeighbors(id)), want, id);
});

test('radial neighbours run in and out along the line; ring 1 meets the hub and the hub all of ring 1', () => {
  const cases = [
    ['center', ring(1)],
    ['r1-s0', ['center', 'r2-s0']],
    ['r1-s9', ['center', 'r2-s9']],
    ['r2-s4', ['r1-s4', 'r3-s4']],
    ['r4-s15', ['r3-s15', 'r5-s15']],
    ['r5-s3', ['r4-s3']],
  ];
  for (const [id, want] of cases) assert.deepEqual(plain(B.radialNeighbors(id)), want, id);
});

test('neighbours are the ring neighbours then the radial ones', () => {
  const cases = [
    ['center', ring(1)],
    ['r1-s0', ['r1-s15', 'r1-s1', 'center', 'r2-s0']],
    ['r3-s8', ['r3-s7', 'r3-s9', 'r2-s8', 'r4-s8']],
    ['r5-s15', ['r5-s14', 'r5-s0', 'r4-s15']],
  ];
  for (const [id, want] of cases) assert.deepEqual(plain(B.neighbors(id)), want, id);
  for (const id of B.ALL_NODES) {
    assert.deepEqual(plain(B.neighbors(id)), [...plain(B.ringNeighbors(id)), ...plain(B.radialNeighbors(id))], id);
  }
});

test('adjacency is symmetric, never reflexive, and every neighbour is a node', () => {
  const degree = { 0: 16, 1: 4, 2: 4, 3: 4, 4: 4, 5: 3 };
  for (const a of B.ALL_NODES) {
    assert.equal(B.neighbors(a).length, degree[B.ringOf(a)], a);
    assert.equal(new Set(B.neighbors(a)).size, B.neighbors(a).length, a);
    assert.equal(B.areAdjacent(a, a), false, a);
    for (const n of B.neighbors(a)) assert.ok(B.isNode(n), `${a} -> ${n}`);
    for (const b of B.ALL_NODES) assert.equal(B.areAdjacent(a, b), B.areAdjacent(b, a), `${a} ~ ${b}`);
  }
});

test('areAdjacent and isRingNeighbor tell ring steps from radial steps', () => {
  const cases = [
    // a, b, adjacent, ring neighbours
    ['r2-s0', 'r2-s1', true, true],
    ['r2-s0', 'r2-s15', true, true],
    ['r2-s15', 'r2-s0', true, true],
    ['r2-s0', 'r2-s2', false, false],
    ['r2-s0', 'r3-s0', true, false],
    ['r2-s0', 'r1-s0', true, false],
    ['r2-s0', 'r3-s1', false, false],
    ['r1-s5', 'center', true, false],
    ['center', 'r1-s5', true, false],
    ['center', 'r2-s5', false, false],
    ['r5-s0', 'r1-s0', false, false],
    ['r1-s0', 'r1-s8', false, false],
    ['r3-s3', 'r3-s3', false, false],
  ];
  for (const [a, b, adjacent, ringStep] of cases) {
    assert.equal(B.areAdjacent(a, b), adjacent, `${a} ~ ${b}`);
    assert.equal(B.isRingNeighbor(a, b), ringStep, `${a} ring ${b}`);
  }
});

test('sameRing holds for two nodes of one ring, and never for the hub', () => {
  const cases = [
    ['r3-s0', 'r3-s9', true],
    ['r3-s9', 'r3-s0', true],
    ['r1-s0', 'r1-s8', true],
    ['r5-s4', 'r5-s4', true],
    ['r3-s0', 'r4-s0', false],
    ['r1-s0', 'center', false],
    ['center', 'r1-s0', false],
    ['center', 'center', false],
  ];
  for (const [a, b, want] of cases) assert.equal(B.sameRing(a, b), want, `${a} / ${b}`);
});

test('sameLine follows a radial line through the hub onto its opposite line', () => {
  const cases = [
    ['r1-s0', 'r5-s0', true],
    ['r1-s0', 'r4-s8', true],
    ['r4-s8', 'r1-s0', true],
    ['r1-s0', 'r1-s8', true],
    ['r2-s3', 'r5-s11', true],
    ['r2-s15', 'r3-s7', true],
    ['r3-s6', 'r3-s6', true],
    ['center', 'r5-s7', true],
    ['r5-s7', 'center', true],
    ['center', 'center', true],
    ['r2-s3', 'r2-s4', false],
    ['r2-s3', 'r3-s12', false],
    ['r1-s0', 'r1-s4', false],
    ['r5-s15', 'r5-s8', false],
  ];
  for (const [a, b, want] of cases) assert.equal(B.sameLine(a, b), want, `${a} / ${b}`);
});

test('each straight line through the hub holds the hub and ten nodes, five on either side', () => {
  for (let line = 0; line < 8; line++) {
    const onLine = B.ALL_NODES.filter((id) => B.sameLine(`r1-s${line}`, id));
    const want = ['center', ...[1, 2, 3, 4, 5].flatMap((r) => [`r${r}-s${line}`, `r${r}-s${line + 8}`])];
    assert.deepEqual([...onLine].sort(), want.sort(), `line ${line}`);
    for (const a of onLine) for (const b of onLine) assert.ok(B.sameLine(a, b), `${a} / ${b}`);
  }
});
