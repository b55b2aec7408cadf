// The rules check (scripts/check-rules.mjs) on small trees that break one rule each, and on the real tree.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  checkConstants, checkFirstLines, checkFormat, checkIncludes, constantDeclared, projectFiles,
} from '../../scripts/check-rules.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// A path ending in '*' is written executable, under the path without it.
function tree(t, files) {
  const root = mkdtempSync(join(tmpdir(), 'rules-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  for (const [name, text] of Object.entries(files)) {
    const path = join(root, name.replace(/\*$/, ''));
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
    if (name.endsWith('*')) chmodSync(path, 0o755);
  }
  return root;
}

// One file of each kind that opens as it should, and files no rule is about.
const OPENED = {
  'platform/a.cpp': '// What a.cpp is.\n#include "platform/a.hpp"\n',
  'platform/a.hpp': '#pragma once\n// What a.hpp is.\n',
  'platform/b.hpp': '// What b.hpp is.\n#pragma once\n',
  'game-src/page.js': '// What the page script is.\n(function () {})();\n',
  'scripts/tool.mjs': '#!/usr/bin/env node\n// What the tool is.\n',
  'tests/x.test.mjs': '// What the test is.\n',
  'scripts/run*': '#!/usr/bin/env bash\n# What the script is.\nset -e\n',
  'tests/make.sh': '#!/bin/sh\n# What it makes.\n',
  'tests/options.sh': '# What it sets, for the scripts that source it.\nx=1\n',
  'CMakeLists.txt': '# What the build is.\ncmake_minimum_required(VERSION 3.25)\n',
  'cmake/Settings.cmake': '# What the settings are.\n',
  'tools/gen.py': '"""What the generator is."""\n',
  'src/desktop/bridge.js': '\n// What the bridge is.\n',
  'README.md': 'Tesmor\n',
  'fuzz/corpus/semver/one': '1.0.0\n',
  'packaging/copyright*': 'no script\n',
  'node_modules/x/index.js': 'module.exports = 1;\n',
  'build-test/generated.cpp': 'int x;\n',
};

test('files of every kind that open with the line saying what they are pass', (t) => {
  const result = checkFirstLines(tree(t, OPENED));
  assert.deepEqual(result.problems, []);
  assert.equal(result.checked, 13);  // no data file, installed package or build output
});

const UNOPENED = [
  ['a C++ source opening with an include', 'platform/c.cpp', '#include "platform/a.hpp"\n// Too late.\n'],
  ['a header with code after #pragma once', 'platform/c.hpp', '#pragma once\n#include <string>\n'],
  ['a comment marker without text', 'platform/c.cpp', '//\n// Text on the second line.\n'],
  ['a page script opening with an empty line', 'game-src/c.js', '\n// The comment.\n'],
  ['a Node script with no comment after #!', 'scripts/c.mjs', '#!/usr/bin/env node\nimport x from "y";\n'],
  ['a shell script with no comment after #!', 'scripts/c*', '#!/usr/bin/env bash\nset -e\n'],
  ['a sourced .sh file opening with code', 'tests/c.sh', 'x=1\n# Too late.\n'],
  ['a CMake file opening with a command', 'tests/CMakeLists.txt', 'find_package(GTest REQUIRED)\n'],
  ['a Python module without a docstring', 'tools/c.py', 'import os\n'],
  ['the bridge script without the line feed it begins with', 'src/desktop/bridge.js', '// The bridge.\n'],
];

for (const [name, path, text] of UNOPENED) {
  test(`refused: ${name}`, (t) => {
    const result = checkFirstLines(tree(t, { ...OPENED, [path]: text }));
    assert.deepEqual(result.problems, [`${path.replace(/\*$/, '')}:1: does not open with a line saying what it is`]);
  });
}

test('a constant is found by its declaration, a function or a plain variable is not', () => {
  const lines = [
    ['constexpr int kLimit = 5;', 'kLimit'],
    ['inline constexpr std::string_view ascii_white_space = " ";', 'ascii_white_space'],
    ['    static constexpr char hex[] = "0123";', 'hex'],
    ['    static const std::vector<Row> table = {', 'table'],
    ['    static const auto instance = std::make_shared<Pool>(4);', 'instance'],
    ['    constexpr std::size_t free_slot = static_cast<std::size_t>(-1);', 'free_slot'],
    ['const platform::Error failed{"query failed"};', 'failed'],
    ['static constexpr std::array<std::pair<int, int>, 2> by_extension{{', 'by_extension'],
    ['const Vector vectors[] = {', 'vectors'],
    ['    const std::string text = "x";', null],  // a local, not a constant
    ['const Json& Invocation::args() const { return impl_->args; }', null],
    ['constexpr int twice(int x) { return 2 * x; }', null],
    ['    static const std::shared_ptr<Impl>& impl(const App& app) { return app.impl_; }', null],
    ['    if constexpr (sizeof(int) == 4) {', null],
    ['// constexpr int not_code = 1;', null],
  ];
  assert.deepEqual(lines.map(([line]) => constantDeclared(line)), lines.map(([, name]) => name));
});

test('refused: a constant not named kName, by its file and line', (t) => {
  const root = tree(t, {
    'platform/a.cpp': '// A.\nnamespace p {\nconstexpr int kGood = 1;\nconstexpr int bad_name = 2;\n' +
      'int f() {\n    static const char digits[] = "01";\n    return digits[0];\n}\n}  // namespace p\n',
  });
  assert.deepEqual(checkConstants(root).problems, [
    'platform/a.cpp:4: the constant "bad_name" is not named kName',
    'platform/a.cpp:6: the constant "digits" is not named kName',
  ]);
});

const INCLUDED = {
  'platform/app/app.hpp': '#pragma once\n// A.\n',
  'platform/app/app.cpp': '// A.\n#include "platform/app/app.hpp"\n#include "build_config.hpp"\n#include <vector>\n',
};

test('includes from the project root and of generated headers pass', (t) => {
  const result = checkIncludes(tree(t, INCLUDED));
  assert.deepEqual(result.problems, []);
  assert.equal(result.includes, 2);
});

test('refused: an include by the place beside the file, and one of nothing', (t) => {
  const root = tree(t, {
    ...INCLUDED,
    'platform/app/window.cpp': '// W.\n#include "app.hpp"\n#include "platform/app/missing.hpp"\n',
  });
  assert.deepEqual(checkIncludes(root).problems, [
    'platform/app/window.cpp:2: includes "app.hpp" by its place beside the file; from the project root it is "platform/app/app.hpp"',
    'platform/app/window.cpp:3: includes "platform/app/missing.hpp", which is no file of the tree from its root nor a generated header',
  ]);
});

test('refused: a C++ file out of the layout of .clang-format, by its file and line', (t) => {
  const root = tree(t, {
    'platform/good.cpp': '// Good.\nint twice(int x) { return 2 * x; }\n',
    'platform/bad.cpp': '// Bad.\nint once(int x) { return x; }\nint  twice( int x ){return 2*x;}\n',
  });
  copyFileSync(join(repo, '.clang-format'), join(root, '.clang-format'));
  const result = checkFormat(root);
  assert.equal(result.checked, 2);
  assert.deepEqual(result.problems, ['platform/bad.cpp:3: not in the layout of .clang-format (clang-format -i platform/bad.cpp)']);
});

test('the tree keeps every rule', () => {
  const files = projectFiles(repo);
  for (const check of [checkFirstLines, checkConstants, checkIncludes, checkFormat]) {
    assert.deepEqual(check(repo, files).problems, [], check.name);
  }
});
