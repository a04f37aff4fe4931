// The Debian package built from this tree: what Debian's tools say of it, and the program unpacked
// into a scratch root (dpkg -x), where it must find its local page and icon under its own prefix.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario } from '../e2e/support.mjs';

const { QUORIN_CPACK: cpack = 'cpack', QUORIN_BUILD_DIR: build, QUORIN_VERSION: version } = process.env;
const work = process.env.QUORIN_PACKAGE_WORK;
const id = 'vi.dedoziriz.uruzoza';

const run = (command, args, options = {}) => {
  const r = spawnSync(command, args, { encoding: 'utf8', timeout: 300_000, ...options });
  if (r.error) throw r.error;
  return r;
};
const ok = (command, args, options) => {
  const r = run(command, args, options);
  assert.equal(r.status, 0, `${command} ${args.join(' ')} failed:\n${r.stdout}${r.stderr}`);
  return r.stdout;
};
const noDisplay = () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
};

rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const arch = ok('dpkg', ['--print-architecture']).trim();
ok(cpack, ['-G', 'DEB', '--config', join(build, 'CPackConfig.cmake'), '-B', join(work, 'cpack')]);
const deb = join(work, 'cpack', `quorin_${version}_${arch}.deb`);
const root = join(work, 'root');
ok('dpkg', ['-x', deb, root]);

const files = {
  program: 'usr/bin/quorin',
  page: 'usr/share/quorin/web/index.html',
  icon: `usr/share/icons/hicolor/scalable/apps/${id}.svg`,
  desktop: `usr/share/applications/${id}.desktop`,
  metainfo: `usr/share/metainfo/${id}.metainfo.xml`,
  copyright: 'usr/share/doc/quorin/copyright',
  changelog: 'usr/share/doc/quorin/changelog.gz',
  manual: 'usr/share/man/man1/quorin.1.gz',
};

test('the package holds the program and its files, with dependencies read from the binary', () => {
  for (const path of Object.values(files)) assert.ok(existsSync(join(root, path)), path);
  const depends = ok('dpkg-deb', ['-f', deb, 'Depends']);
  for (const lib of ['libwebkitgtk-6.0-4', 'libgtk-4-1', 'libsecret-1-0', 'libsoup-3.0-0', 'libstdc++6']) {
    assert.match(depends, new RegExp(`(^|, )${lib.replace(/[.+]/g, '\\$&')} `), depends);
  }
  // apt resolves those dependencies (a simulation: nothing is installed).
  assert.match(ok('apt-get', ['-s', 'install', deb]), /^Inst quorin /m);
});

test("Debian's checks pass: lintian, the desktop entry and the AppStream metadata", () => {
  // Errors and warnings fail; the overrides file names and explains each kept tag.
  const lintian = run('lintian', ['--fail-on', 'error,warning', deb]);
  assert.equal(lintian.status, 0, lintian.stdout + lintian.stderr);
  assert.doesNotMatch(lintian.stdout, /^[EW]: /m);
  ok('desktop-file-validate', [join(root, files.desktop)]);
  ok('appstreamcli', ['validate', '--no-net', '--pedantic', join(root, files.metainfo)]);
});

test("the program and its web-process module are built with Debian's hardening", () => {
  // Informational tags included: lintian reports missing immediate binding only at that level.
  assert.doesNotMatch(run('lintian', ['-I', deb]).stdout, /hardening/);
  const module = ok('find', [root, '-name', '*.so', '-path', '*web-process*']).trim();
  assert.ok(module, 'the web-process module is in the package');
  for (const binary of [join(root, files.program), module]) {
    const dynamic = ok('readelf', ['-d', '-W', binary]);
    assert.match(dynamic, /\(FLAGS\)\s+BIND_NOW/, binary);
    assert.match(ok('readelf', ['-l', '-W', binary]), /GNU_RELRO/, binary);
  }
  assert.match(ok('readelf', ['-h', join(root, files.program)]), /Type:\s+DYN/);
  assert.match(ok('readelf', ['-s', '-W', join(root, files.program)]) + ok('readelf', ['--dyn-syms', '-W', join(root, files.program)]),
    /__stack_chk_fail/);
});

test('unpacked anywhere, the program looks for its local page and icon under its own prefix', () => {
  // The lookup comes before the display: with both files in place it passes, and the start stops
  // only at the missing display.
  const found = run(join(root, files.program), [], { env: noDisplay() });
  assert.notEqual(found.status, 0);
  assert.match(found.stderr, /^无法启动Quorin外贸工具: \S/);
  assert.doesNotMatch(found.stderr, /local page or icon missing/);
  assert.match(found.stderr, /display/);
  // Without one of them it names what it looked for, inside this very root.
  for (const missing of ['page', 'icon']) {
    const broken = join(work, `without-${missing}`);
    rmSync(broken, { recursive: true, force: true });
    cpSync(root, broken, { recursive: true });
    rmSync(join(broken, files[missing]));
    const r = run(join(broken, files.program), [], { env: noDisplay() });
    assert.notEqual(r.status, 0);
    assert.match(r.stderr, /^无法启动Quorin外贸工具: local page or icon missing/);
    assert.ok(r.stderr.includes(join(broken, files.page)), r.stderr);
    assert.ok(r.stderr.includes(join(broken, files.icon)), r.stderr);
  }
});

test('the unpacked program opens its window, with the icon from its own prefix', { timeout: 180_000 }, async () => {
  const system = `/usr/share/icons/hicolor/scalable/apps/${id}.svg`;
  const shown = await runScenario('smoke', { program: join(root, files.program) });
  assert.equal(named(shown, 'done').length, 1, shown.log);
  const main = shown.windows.split('\n').find((l) => l.includes('"Quorin外贸工具"'));
  assert.ok(main, shown.windows);
  if (existsSync(system)) return; // installed on this machine too: the icon proves nothing more
  assert.match(main, /_NET_WM_ICON\(CARDINAL\) = \d+ x \d+/);
});
