// Every environment variable the program reads is documented, in the README and as an entry of
// the manual page's ENVIRONMENT section, and the manual page documents no other.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

function sourceFiles(dir) {
  return readdirSync(join(repo, dir), { recursive: true })
    .filter((name) => /\.(cpp|hpp)$/.test(name))
    .map((name) => join(repo, dir, name));
}

// The program's own variables, named by string literals in the program's sources.
function variablesRead() {
  const names = new Set();
  for (const file of ['src', 'config', 'platform'].flatMap(sourceFiles)) {
    for (const m of readFileSync(file, 'utf8').matchAll(/"(TESMOR_[A-Z0-9_]+)"/g)) names.add(m[1]);
  }
  return [...names].sort();
}

function manualPageEntries() {
  const page = readFileSync(join(repo, 'packaging/tesmor.6.in'), 'utf8');
  const section = /^\.SH ENVIRONMENT\n([\s\S]*?)(?=^\.SH )/m.exec(page);
  assert.ok(section, 'the manual page has an ENVIRONMENT section');
  return [...section[1].matchAll(/^\.TP\n\.B (\S+)\n(?!\.)/gm)].map((m) => m[1]).sort();
}

test('the sources name the variables the program reads', () => {
  // The scan itself: the variable every launch reads must be among what it finds.
  assert.ok(variablesRead().includes('TESMOR_MULTI'), variablesRead().join(' '));
});

test('every variable the program reads is in the README', () => {
  const readme = readFileSync(join(repo, 'README.md'), 'utf8');
  const missing = variablesRead().filter((name) => !new RegExp(`\`${name}(=[^\`]*)?\``).test(readme));
  assert.deepEqual(missing, []);
});

test('the manual page has an entry for exactly the variables the program reads', () => {
  assert.deepEqual(manualPageEntries(), variablesRead());
});
