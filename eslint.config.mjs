// The JavaScript linter's settings: ESLint's recommended rules over the page, the framework's page
// scripts, the desktop bridge and the Node scripts, with every global a file may use declared here.
import js from '@eslint/js';
import globals from 'globals';

// What the shell, the framework's page scripts and the page's own scripts publish on the page's
// window, read as bare names by the scripts that come after them. A name missing here is a
// misspelling as far as no-undef is concerned.
export const PAGE_GLOBALS = Object.fromEntries([
  '__SERVER_URL__',  // the initialization script; the fetch bridge may set it
  '__NATIVE__',  // platform/js/core.js
  'tesmorDesktop', '__tesmorUpdateStatus', '__tesmorUpdateCbs', '__tesmorUpdaterError',  // src/desktop/bridge.js
  'TesmorToken',  // game-src/tesmor_modules/api-bridge.js
  'TesmorBoard', 'TesmorState', 'TesmorSVG', 'TesmorPieceArt', 'TesmorAvatars', 'TesmorTheme', 'TesmorUpdater',
  'TesmorNet', '_applyVersionTags', '_tesmorSFX',  // the other modules of game-src/tesmor_modules/
].map((name) => [name, 'writable']));

// What the page tests add to a page: the fake of the framework's script bridge (tests/page/support.mjs).
export const TEST_PAGE_GLOBALS = { __fake: 'readonly' };

export default [
  { ignores: ['node_modules/', 'build*/', 'web-dist/'] },
  js.configs.recommended,
  {
    // Classic scripts of the page and of the shell's initialization script: each runs in the
    // page's global scope and publishes what it offers on window.
    files: ['game-src/**/*.js', 'platform/js/**/*.js', 'src/desktop/bridge.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: { ...globals.browser, ...PAGE_GLOBALS },
    },
  },
  {
    // The tests, benchmarks and build scripts: ES modules run by Node.
    files: ['**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'module',
      globals: { ...globals.node },
    },
  },
  {
    // The page, media and end-to-end tests and the benchmarks hand functions to the browser
    // (page.evaluate): those run in the page, with its globals.
    files: ['tests/page/**/*.mjs', 'tests/media/**/*.mjs', 'tests/e2e/**/*.mjs', 'tests/support/frame-recorder.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser, ...PAGE_GLOBALS, ...TEST_PAGE_GLOBALS } },
  },
];
