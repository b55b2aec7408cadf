// The build settings reach the code only through the generated build_config.hpp, and a setting
// that is missing or malformed stops the build before anything is compiled.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// Runs the settings as the build does, writing build_config.hpp into a fresh folder.
function configure(t, settings) {
  const dir = mkdtempSync(join(tmpdir(), 'build-settings-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const script = join(dir, 'write.cmake');
  writeFileSync(script, `include("${repo}/cmake/BuildSettings.cmake")\ntesmor_write_build_config("${dir}/out")\n`);
  const defs = Object.entries(settings).map(([k, v]) => `-D${k}=${v}`);
  const run = spawnSync('cmake', [...defs, '-P', script], { encoding: 'utf8' });
  return { status: run.status, stderr: run.stderr, header: join(dir, 'out', 'build_config.hpp'), dir };
}

test('the settings given arrive in the header as the same texts', (t) => {
  const given = {
    TESMOR_SERVER_ORIGIN: 'https://localhost:4443',
    TESMOR_UPDATER_PUBKEY: 'a2V5',
    TESMOR_BUILD_VERSION: 'v1.2-"quoted"',
    TESMOR_PACKAGE_KIND: 'deb',
    TESMOR_TEST_CA_FILE: '/tmp/ca "x".pem',
    TESMOR_UPDATER_MAX_PACKAGE: '123456789012345678',
  };
  const { status, stderr, header, dir } = configure(t, given);
  assert.equal(status, 0, stderr);
  // The compiler reads the literals back: quotes in a value must not end them early.
  const check = join(dir, 'check.cpp');
  writeFileSync(check, `#include "${header}"
static_assert(build_config::server_origin == "https://localhost:4443");
static_assert(build_config::updater_pubkey == "a2V5");
static_assert(build_config::build_version == "v1.2-\\"quoted\\"");
static_assert(build_config::package_kind == "deb");
static_assert(build_config::extra_ca_file == "/tmp/ca \\"x\\".pem");
static_assert(build_config::package_kind_file == "../lib/tesmor/package-kind");
static_assert(build_config::updater_max_package == 123456789012345678ull);
static_assert(!build_config::version.empty());
`);
  const cc = spawnSync('g++', ['-std=c++20', '-fsyntax-only', check], { encoding: 'utf8' });
  assert.equal(cc.status, 0, cc.stderr);
  assert.match(readFileSync(header, 'utf8'), /namespace build_config/);
});

test('an update package may be 512 MiB unless the build says otherwise', (t) => {
  const { status, stderr, header, dir } = configure(t, {});
  assert.equal(status, 0, stderr);
  const check = join(dir, 'check.cpp');
  writeFileSync(check, `#include "${header}"
static_assert(build_config::updater_max_package == 512ull * 1024 * 1024);
`);
  const cc = spawnSync('g++', ['-std=c++20', '-fsyntax-only', check], { encoding: 'utf8' });
  assert.equal(cc.status, 0, cc.stderr);
});

const REFUSED = [
  [{ TESMOR_SERVER_ORIGIN: '' }, 'TESMOR_SERVER_ORIGIN is not set'],
  [{ TESMOR_UPDATER_PUBKEY: '' }, 'TESMOR_UPDATER_PUBKEY is not set'],
  [{ TESMOR_BUILD_VERSION: '' }, 'TESMOR_BUILD_VERSION is not set'],
  [{ TESMOR_SERVER_ORIGIN: 'http://play.tesmor.net' }, 'must be an https origin without a path'],
  [{ TESMOR_SERVER_ORIGIN: 'https://play.tesmor.net/' }, 'must be an https origin without a path'],
  [{ TESMOR_PACKAGE_KIND: 'appimage' }, 'TESMOR_PACKAGE_KIND must be deb, rpm or empty'],
  [{ TESMOR_UPDATER_MAX_PACKAGE: '' }, 'TESMOR_UPDATER_MAX_PACKAGE is not set'],
  ...['0', '-1', '512MiB', '0x100', '1234567890123456789'].map((v) => [
    { TESMOR_UPDATER_MAX_PACKAGE: v },
    'TESMOR_UPDATER_MAX_PACKAGE must be a positive whole number of bytes',
  ]),
];

for (const [settings, message] of REFUSED) {
  test(`refused: ${JSON.stringify(settings)}`, (t) => {
    const { status, stderr } = configure(t, settings);
    assert.notEqual(status, 0);
    assert.match(stderr.replace(/\s+/g, ' '), new RegExp(message.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
  });
}
