// Fails when a file under src/ includes one from a floor above its own (or from a sibling feature).
// Floors, top down: main; the features; commands; url, runtime and the platform interfaces.
// The platform backends (platform/<os>/) see only the interfaces and the bottom floor.
//
//   node tools/check-layers.mjs [SRC_DIR]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const src = process.argv[2] ?? new URL('../src', import.meta.url).pathname;
const bottom = ['url/', 'runtime/', 'platform/', 'quorin/', 'quorin_scripts/'];
const allowed = {
  url: ['url/'],
  runtime: ['runtime/'],
  platform: ['platform/', 'url/', 'runtime/', 'quorin/'],
  commands: ['commands/', ...bottom],
  saved_logins: ['saved_logins/', 'commands/', ...bottom],
  whatsapp_browser: ['whatsapp_browser/', 'commands/', ...bottom],
  main: null, // the top floor may include anything
};

function* files(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* files(path);
    else if (/\.(?:hpp|cpp|h|cc)$/.test(name)) yield path;
  }
}

const faults = [];
for (const file of files(src)) {
  const rel = relative(src, file);
  const floor = rel.split('/')[0];
  const backend = floor === 'platform' && rel.split('/').length > 2;
  const ok = allowed[floor];
  if (ok === null) continue;
  if (ok === undefined) {
    faults.push(`${rel}: folder ${floor}/ has no floor; add it to tools/check-layers.mjs`);
    continue;
  }
  const own = backend ? rel.split('/').slice(0, 2).join('/') + '/' : null;
  readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
    const m = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
    if (!m || !m[1].includes('/')) return;
    const target = m[1];
    let good = ok.some((p) => target.startsWith(p));
    // A backend includes the interfaces (platform/*.hpp) and its own folder, never another backend.
    if (good && backend && target.startsWith('platform/')) {
      good = !target.slice('platform/'.length).includes('/') || target.startsWith(own);
    }
    if (good && floor === 'platform' && !backend && target.startsWith('platform/')) {
      good = !target.slice('platform/'.length).includes('/');
    }
    if (!good) faults.push(`${rel}:${i + 1}: includes ${target}, which is not on its floor or below`);
  });
}
if (faults.length) {
  console.error(faults.join('\n'));
  process.exit(1);
}
console.log('includes point down');
