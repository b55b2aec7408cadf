// The JavaScript linter's settings (eslint.config.mjs) on small texts that break one rule each,
// and the page's declared globals against what the scripts publish on window.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { ESLint } from 'eslint';
import globals from 'globals';

import { PAGE_GLOBALS } from '../../eslint.config.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const eslint = new ESLint({ cwd: repo });

// What linting `text` as the file `path` of the tree reports: line and rule of each message.
async function lint(path, text) {
  const [result] = await eslint.lintText(text, { filePath: join(repo, path) });
  return result.messages.map((m) => `${m.line}: ${m.ruleId ?? 'parse'}${m.ruleId ? '' : ` ${m.message}`}`);
}

const PAGE_SCRIPT = `// A page script.
(function () {
  var theme = window.TesmorTheme;
  window.TesmorBoard.ready(theme, document.body);
})();
`;

test('a page script using the page\'s globals passes', async () => {
  assert.deepEqual(await lint('game-src/tesmor_modules/x.js', PAGE_SCRIPT), []);
});

const REFUSED = [
  ['a misspelt global in a page script', 'game-src/tesmor_modules/x.js',
    PAGE_SCRIPT.replace('document.body', 'docment.body'), ['4: no-undef']],
  ['a page global by a name the page does not publish', 'platform/js/x.js',
    PAGE_SCRIPT.replace('window.TesmorBoard', 'TesmorBored'), ['4: no-undef']],
  ['an unused variable in the bridge', 'src/desktop/bridge.js',
    PAGE_SCRIPT.replace('var theme', 'var unused = 1;\n  var theme'), ['3: no-unused-vars']],
  ['an unused import in a test', 'tests/page/x.test.mjs',
    "// A test.\nimport { test, before } from 'node:test';\ntest('x', () => {});\n", ['2: no-unused-vars']],
  ['a misspelt global in a Node script', 'scripts/x.mjs',
    '// A script.\nproces.exit(1);\n', ['2: no-undef']],
];

for (const [name, path, text, expected] of REFUSED) {
  test(`refused: ${name}`, async () => {
    assert.deepEqual(await lint(path, text), expected);
  });
}

test('a page script is a classic script: an import statement does not parse', async () => {
  const messages = await lint('game-src/x.js', "// A page script.\nimport x from './y.js';\n");
  assert.equal(messages.length, 1);
  assert.match(messages[0], /^2: parse .*'import' and 'export' may appear only with 'sourceType: module'/);
});

// Every name a page script, a framework page script or the bridge sets on window that the
// browser does not define already.
function published() {
  const files = [
    ...['game-src', 'game-src/tesmor_modules', 'platform/js'].flatMap((dir) =>
      readdirSync(join(repo, dir)).filter((n) => n.endsWith('.js')).map((n) => `${dir}/${n}`)),
    'src/desktop/bridge.js',
  ];
  const names = new Set();
  for (const file of files) {
    const text = readFileSync(join(repo, file), 'utf8');
    for (const m of text.matchAll(/\b(?:window|w)\.([A-Za-z_$][\w$]*)\s*=[^=]/g)) names.add(m[1]);
    for (const m of text.matchAll(/defineProperty\(window, '([^']+)'/g)) names.add(m[1]);
  }
  return [...names].filter((n) => !(n in globals.browser)).sort();
}

test('the declared page globals are what the page\'s scripts publish', () => {
  assert.deepEqual(Object.keys(PAGE_GLOBALS).sort(), published());
});
