// The layer check on small trees that break one rule each, and on the real tree.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { checkLayers } from '../../scripts/check-layers.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// A tree of the real layout: one library per folder, every include downward.
const GOOD = {
  'platform/base/result.hpp': '',
  'platform/content/CMakeLists.txt': 'add_library(platform_content STATIC content.cpp)',
  'platform/content/content.hpp': '#include "platform/base/result.hpp"',
  'platform/content/content.cpp': '#include "content.hpp"\n#include "build_config.hpp"',
  'platform/app/CMakeLists.txt': 'add_library(platform_app STATIC\n  app.cpp)',
  'platform/app/app.hpp': '#include "platform/content/content.hpp"\n#include <vector>',
  'platform/app/app.cpp': '#include "app.hpp"',
  'config/CMakeLists.txt': 'add_library(tesmor_config STATIC shell.cpp)',
  'config/shell.hpp': '#include "platform/app/app.hpp"',
  'config/shell.cpp': '#include "shell.hpp"\n#include "page_scripts.hpp"',
  'src/lib/CMakeLists.txt': 'add_library(tesmor_lib STATIC run.cpp)',
  'src/lib/run.hpp': '#include "config/shell.hpp"',
  'src/lib/run.cpp': '#include "run.hpp"\n#include "embedded_content.hpp"',
  'src/CMakeLists.txt': 'add_executable(tesmor main.cpp)',
  'src/main.cpp': '#include "src/lib/run.hpp"',
  'tests/native/any_test.cpp': '#include "platform/app/app.hpp"\n#include "src/lib/run.hpp"',
};

function tree(t, files) {
  const root = mkdtempSync(join(tmpdir(), 'layers-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text + '\n');
  }
  return root;
}

test('a tree whose includes all run downward passes', (t) => {
  const result = checkLayers(tree(t, GOOD));
  assert.deepEqual(result.problems, []);
  assert.equal(result.files, 10);  // tests/ is not checked
});

test('a source named in the sources.cmake its CMakeLists.txt includes passes', (t) => {
  const result = checkLayers(tree(t, {
    ...GOOD,
    'platform/content/CMakeLists.txt': 'include(sources.cmake)\nadd_library(platform_content STATIC ${CONTENT_SOURCES})',
    'platform/content/sources.cmake': 'set(CONTENT_SOURCES\n  ${CMAKE_CURRENT_LIST_DIR}/content.cpp)',
  }));
  assert.deepEqual(result.problems, []);
});

const BROKEN = [
  {
    name: 'the framework includes the shell',
    change: { 'platform/app/app.cpp': '#include "app.hpp"\n#include "src/lib/run.hpp"' },
    problem: 'platform/app/app.cpp:2: includes "src/lib/run.hpp" of src/lib, which platform/app does not build on',
  },
  {
    name: 'the framework includes the configuration',
    change: { 'platform/app/app.hpp': '#include "config/shell.hpp"' },
    problem: 'platform/app/app.hpp:1: includes "config/shell.hpp" of config, which platform/app does not build on',
  },
  {
    name: 'the configuration includes the shell above it',
    change: { 'config/shell.cpp': '#include "shell.hpp"\n#include "src/lib/run.hpp"' },
    problem: 'config/shell.cpp:2: includes "src/lib/run.hpp" of src/lib, which config does not build on',
  },
  {
    name: 'a relative include climbs out of its folder',
    change: { 'platform/content/content.cpp': '#include "../app/app.hpp"' },
    problem: 'platform/content/content.cpp:1: includes "../app/app.hpp" of platform/app, which platform/content does not build on',
  },
  {
    name: 'a generated header of a higher layer',
    change: { 'platform/app/app.cpp': '#include "app.hpp"\n#include "bridge_script.hpp"' },
    problem: 'platform/app/app.cpp:2: includes "bridge_script.hpp" of src/desktop, which platform/app does not build on',
  },
  {
    name: 'an include of nothing',
    change: { 'src/lib/run.cpp': '#include "run.hpp"\n#include "missing.hpp"' },
    problem: 'src/lib/run.cpp:2: includes "missing.hpp", which is no file of the tree nor a generated header',
  },
  {
    name: 'a source file the folder\'s library does not list',
    change: { 'platform/app/extra.cpp': '#include "app.hpp"' },
    problem: 'platform/app/extra.cpp: not named in platform/app/CMakeLists.txt',
  },
  {
    name: 'a source named only in a sources.cmake nothing includes',
    change: {
      'platform/content/CMakeLists.txt': 'add_library(platform_content STATIC ${CONTENT_SOURCES})',
      'platform/content/sources.cmake': 'set(CONTENT_SOURCES\n  ${CMAKE_CURRENT_LIST_DIR}/content.cpp)',
    },
    problem: 'platform/content/content.cpp: not named in platform/content/CMakeLists.txt',
  },
  {
    name: 'a file outside every layer',
    change: { 'platform/stray.hpp': '' },
    problem: 'platform/stray.hpp: lies in no layer of the table',
  },
];

for (const c of BROKEN) {
  test(`refused: ${c.name}`, (t) => {
    const result = checkLayers(tree(t, { ...GOOD, ...c.change }));
    assert.deepEqual(result.problems, [c.problem]);
  });
}

test('a cycle in the layer table is refused', () => {
  assert.throws(() => checkLayers(repo, { a: ['b'], b: ['a'] }, {}), /cycle: a -> b -> a/);
});

test('the tree keeps its layers', () => {
  const result = checkLayers(repo);
  assert.deepEqual(result.problems, []);
  assert.ok(result.files > 50 && result.includes > 100, `${result.files} files, ${result.includes} includes`);
});
