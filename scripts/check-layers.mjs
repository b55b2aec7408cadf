#!/usr/bin/env node
// Checks that the native code keeps its layers: every project include of a source file under
// platform/, tools/, config/ or src/ names a file of its own folder or of a folder below it,
// so nothing in platform/ reaches the shell or its configuration and no include runs back up;
// and every source file is named in its folder's CMakeLists.txt (one library per folder, with
// an explicit source list), or in the sources.cmake beside it that the CMakeLists.txt includes
// (so the fuzz project can take the same list). Tests, benchmarks and fuzz targets may include
// anything.
//
//   node scripts/check-layers.mjs [root]      exit 0 when the tree keeps its layers, else 1

import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, posix, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// Each folder with the folders it builds on directly; what those build on is allowed too.
export const LAYERS = {
  build: [],  // the generated build_config.hpp
  'platform/base': ['build'],
  'platform/content': ['platform/base'],
  'platform/updater': ['platform/base'],
  'platform/js': [],
  'platform/app': ['platform/content'],
  'platform/plugins/store': ['platform/app'],
  'platform/plugins/process': ['platform/app'],
  'platform/plugins/single_instance': ['platform/app'],
  'platform/plugins/updater': ['platform/app', 'platform/updater'],
  'tools/content_packer': ['platform/content'],
  'tools/icon_tool': ['platform/app'],  // the window icon it writes is a platform::Icon
  config: ['platform/app', 'platform/js', 'platform/updater', 'tools/content_packer', 'tools/icon_tool'],
  'src/settings': ['platform/base'],  // the settings files' parsers, apart so the fuzz build takes them alone
  'src/desktop': ['src/settings', 'config', 'platform/plugins/updater'],
  'src/lib': ['src/desktop', 'platform/plugins/store', 'platform/plugins/process', 'platform/plugins/single_instance'],
  src: ['src/lib'],
};

// Headers the build writes, by the folder whose library owns them.
export const GENERATED = {
  'build_config.hpp': 'build',
  'page_scripts.hpp': 'platform/js',
  'embedded_content.hpp': 'tools/content_packer',
  'default_window_icon.hpp': 'tools/icon_tool',
  'bridge_script.hpp': 'src/desktop',
};

const SOURCE = /\.(cpp|hpp|h)$/;

function closure(layers) {
  const below = {};
  const visit = (folder, trail) => {
    if (below[folder]) return below[folder];
    if (trail.includes(folder)) throw new Error(`the layer table has a cycle: ${[...trail, folder].join(' -> ')}`);
    const set = new Set();
    for (const dep of layers[folder] ?? []) {
      set.add(dep);
      for (const d of visit(dep, [...trail, folder])) set.add(d);
    }
    return (below[folder] = set);
  };
  for (const folder of Object.keys(layers)) visit(folder, []);
  return below;
}

// The folder of the table a path belongs to: the longest one that contains it.
function layerOf(path, layers) {
  let best = null;
  for (const folder of Object.keys(layers)) {
    if ((path === folder || path.startsWith(folder + '/')) &&
        (!best || folder.length > best.length)) best = folder;
  }
  return best;
}

// The text of a folder's source lists: its CMakeLists.txt, and the sources.cmake it includes.
function sourceLists(root, folder) {
  const lists = join(root, folder, 'CMakeLists.txt');
  if (!existsSync(lists)) return '';
  let text = readFileSync(lists, 'utf8');
  const included = join(root, folder, 'sources.cmake');
  if (/^\s*include\(\s*sources\.cmake\s*\)/m.test(text) && existsSync(included)) text += '\n' + readFileSync(included, 'utf8');
  return text;
}

function walk(root, dir, out) {
  for (const name of readdirSync(join(root, dir))) {
    const path = dir ? `${dir}/${name}` : name;
    if (statSync(join(root, path)).isDirectory()) walk(root, path, out);
    else if (SOURCE.test(name)) out.push(path);
  }
  return out;
}

export function checkLayers(root, layers = LAYERS, generated = GENERATED) {
  const below = closure(layers);
  const problems = [];
  let includes = 0;
  const files = [];
  for (const top of ['platform', 'tools', 'config', 'src']) {
    if (existsSync(join(root, top))) walk(root, top, files);
  }
  for (const file of files) {
    const own = layerOf(file, layers);
    if (!own) {
      problems.push(`${file}: lies in no layer of the table`);
      continue;
    }
    const lines = readFileSync(join(root, file), 'utf8').split('\n');
    lines.forEach((line, i) => {
      const m = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
      if (!m) return;
      includes++;
      const name = m[1];
      const beside = posix.normalize(posix.join(posix.dirname(file), name));
      let target;
      if (existsSync(join(root, beside))) target = layerOf(beside, layers);
      else if (existsSync(join(root, name))) target = layerOf(posix.normalize(name), layers);
      else if (generated[name]) target = generated[name];
      else {
        problems.push(`${file}:${i + 1}: includes "${name}", which is no file of the tree nor a generated header`);
        return;
      }
      if (target === own || below[own].has(target)) return;
      problems.push(`${file}:${i + 1}: includes "${name}" of ${target ?? 'no layer'}, which ${own} does not build on`);
    });
    if (/\.cpp$/.test(file)) {
      const lists = join(root, dirname(file), 'CMakeLists.txt');
      const name = posix.basename(file);
      const listed = new RegExp(`(^|[\\s(/"])${name.replace(/[.]/g, '\\.')}([\\s)"]|$)`, 'm')
        .test(sourceLists(root, dirname(file)));
      if (!listed) problems.push(`${file}: not named in ${relative(root, lists)}`);
    }
  }
  return { files: files.length, includes, problems };
}

if (resolve(process.argv[1] ?? '') === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..'));
  const { files, includes, problems } = checkLayers(root);
  for (const p of problems) console.error(p);
  if (problems.length) {
    console.error(`layers: ${problems.length} problem(s) in ${files} files`);
    process.exit(1);
  }
  console.log(`layers: ${files} files, ${includes} includes, every include within its layer or below`);
}
