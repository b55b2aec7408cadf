#!/usr/bin/env node
// Checks the rules of the code that a reading of the text can hold, over every file of the project:
//
// - First line. Every file opens with one line saying what it is: a C++ file (.cpp, .hpp, .h) with
//   a `//` comment on its first line, or a header with `#pragma once` there and the comment on the
//   second; a JavaScript file (.js, .mjs, .cjs) with a `//` comment, on the line after a `#!` line
//   when it has one; a shell script (an executable file opening with `#!`, or a .sh file, which
//   may be only sourced) with a `#` comment, on the line after the `#!` line when it has one; a
//   CMake file (CMakeLists.txt, .cmake) with a `#` comment; a Python module with its docstring.
//   The comment holds text, not just its marker.
// - Constants. A C++ constant is named kName: every variable declared `constexpr`, every `const`
//   one that is `static` and every `const` one at namespace scope (declared at column 0, as the
//   layout writes namespace members), as far as its declaration names it on its first line before
//   an `=`, `{`, `[` or `;` (a declaration initialised with parentheses reads as a function).
// - Includes. A quoted include names a file of the tree by its path from the project root, or a
//   header the build writes (scripts/check-layers.mjs lists them) by its name.
// - Format. Every C++ file keeps the layout of .clang-format (clang-format --dry-run --Werror).
//
// Each refusal is printed as file:line and what is wrong.
//
//   node scripts/check-rules.mjs [root]      exit 0 when every file keeps the rules, else 1

import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, posix, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { GENERATED } from './check-layers.mjs';

const CPP = /\.(cpp|hpp|h)$/;
const JS = /\.(js|mjs|cjs)$/;
const CMAKE = /(^|\/)CMakeLists\.txt$|\.cmake$/;
const PYTHON = /\.py$/;
const CONSTANT_NAME = /^k[A-Z][A-Za-z0-9]*$/;

// What is not the project's own: installed packages, the version control's store and the build
// folders (build*/ and web-dist/ at the top, as .gitignore has them).
function skipped(path, name) {
  if (name === 'node_modules' || name === '.git') return true;
  return !path.includes('/') && (name.startsWith('build') || name === 'web-dist');
}

export function projectFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(join(root, dir)).sort()) {
      const path = dir ? `${dir}/${name}` : name;
      if (skipped(path, name)) continue;
      const stat = statSync(join(root, path));
      if (stat.isDirectory()) walk(path);
      else if (stat.isFile()) out.push({ path, executable: (stat.mode & 0o111) !== 0 });
    }
  };
  walk('');
  return out;
}

function firstLines(root, path, count) {
  return readFileSync(join(root, path), 'utf8').split('\n', count);
}

// The rule a file's first line follows, by its kind; null for a file that is no source or script.
function openingRule(root, { path, executable }) {
  if (CPP.test(path)) {
    return (lines) => /^\/\/ \S/.test(lines[0]) || (lines[0] === '#pragma once' && /^\/\/ \S/.test(lines[1] ?? ''));
  }
  if (JS.test(path)) return (lines) => /^\/\/ \S/.test(lines[lines[0].startsWith('#!') ? 1 : 0] ?? '');
  if (CMAKE.test(path)) return (lines) => /^# \S/.test(lines[0]);
  if (PYTHON.test(path)) return (lines) => /^"""\S/.test(lines[lines[0].startsWith('#!') ? 1 : 0] ?? '');
  if (path.endsWith('.sh') || (executable && firstLines(root, path, 1)[0].startsWith('#!'))) {
    return (lines) => /^# \S/.test(lines[lines[0].startsWith('#!') ? 1 : 0] ?? '');
  }
  return null;
}

// Files whose text begins with a line feed before that line: the bridge script is joined to the
// scripts before it in the initialization script, and its own line feed keeps it from running on
// from a last line of theirs (tests/page/bridge.test.mjs holds it).
export const OPENING_LINE_FEED = new Set(['src/desktop/bridge.js']);

export function checkFirstLines(root, files = projectFiles(root), openingLineFeed = OPENING_LINE_FEED) {
  const problems = [];
  let checked = 0;
  for (const file of files) {
    const rule = openingRule(root, file);
    if (!rule) continue;
    checked++;
    let lines = firstLines(root, file.path, 3);
    if (openingLineFeed.has(file.path)) lines = lines[0] === '' ? lines.slice(1) : [''];
    if (!rule(lines)) {
      problems.push(`${file.path}:1: does not open with a line saying what it is`);
    }
  }
  return { checked, problems };
}

// A line's declaration of a constant: its name, or null when the line declares none.
export function constantDeclared(line) {
  if (/^\s*\/\//.test(line)) return null;
  const m = /^(\s*)((?:(?:static|inline|extern|thread_local)\s+)*)(constexpr|const)\s+(.*)$/.exec(line);
  if (!m) return null;
  const [, indent, qualifiers, keyword, rest] = m;
  const constant = keyword === 'constexpr' || /\bconstexpr\b/.test(rest.split(/[=({[;]/)[0]) ||
    /\bstatic\b/.test(qualifiers) || indent === '';
  if (!constant) return null;
  const end = rest.search(/[=({[;]/);
  if (end < 0 || rest[end] === '(') return null;  // a function, or a declaration that goes on below
  const names = /([A-Za-z_][A-Za-z0-9_]*)\s*$/.exec(rest.slice(0, end));
  return names ? names[1] : null;
}

export function checkConstants(root, files = projectFiles(root)) {
  const problems = [];
  let constants = 0;
  for (const { path } of files) {
    if (!CPP.test(path)) continue;
    readFileSync(join(root, path), 'utf8').split('\n').forEach((line, i) => {
      const name = constantDeclared(line);
      if (!name) return;
      constants++;
      if (!CONSTANT_NAME.test(name)) problems.push(`${path}:${i + 1}: the constant "${name}" is not named kName`);
    });
  }
  return { constants, problems };
}

export function checkIncludes(root, files = projectFiles(root), generated = GENERATED) {
  const problems = [];
  let includes = 0;
  for (const { path } of files) {
    if (!CPP.test(path)) continue;
    readFileSync(join(root, path), 'utf8').split('\n').forEach((line, i) => {
      const m = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
      if (!m) return;
      includes++;
      const name = m[1];
      const beside = posix.normalize(posix.join(posix.dirname(path), name));
      // The compiler looks beside the including file first, so a file there is what it takes.
      if (beside !== name && existsSync(join(root, beside))) {
        problems.push(`${path}:${i + 1}: includes "${name}" by its place beside the file; from the project root it is "${beside}"`);
      } else if (!existsSync(join(root, name)) && !generated[name]) {
        problems.push(`${path}:${i + 1}: includes "${name}", which is no file of the tree from its root nor a generated header`);
      }
    });
  }
  return { includes, problems };
}

export function checkFormat(root, files = projectFiles(root), clangFormat = 'clang-format') {
  const paths = files.map((f) => f.path).filter((p) => CPP.test(p));
  if (!paths.length) return { checked: 0, problems: [] };
  const run = spawnSync(clangFormat, ['--dry-run', '--Werror', ...paths],
    { cwd: root, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (run.error) throw new Error(`${clangFormat} could not run: ${run.error.message}`);
  const problems = [];
  for (const line of run.stderr.split('\n')) {
    const m = /^(.+?):(\d+):\d+: error: code should be clang-formatted/.exec(line);
    if (!m) continue;
    const problem = `${m[1]}:${m[2]}: not in the layout of .clang-format (clang-format -i ${m[1]})`;
    if (problems[problems.length - 1] !== problem) problems.push(problem);
  }
  if (run.status !== 0 && !problems.length) throw new Error(`${clangFormat} failed:\n${run.stderr}`);
  return { checked: paths.length, problems };
}

if (resolve(process.argv[1] ?? '') === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..'));
  const files = projectFiles(root);
  const results = {
    'first lines': checkFirstLines(root, files),
    constants: checkConstants(root, files),
    includes: checkIncludes(root, files),
    format: checkFormat(root, files),
  };
  let failed = 0;
  for (const [what, { problems, ...counts }] of Object.entries(results)) {
    for (const p of problems) console.error(p);
    failed += problems.length;
    const figures = Object.entries(counts).map(([k, v]) => `${v} ${k}`).join(', ');
    console.log(`rules: ${what}: ${figures}, ${problems.length ? `${problems.length} refused` : 'all kept'}`);
  }
  if (failed) process.exit(1);
}
