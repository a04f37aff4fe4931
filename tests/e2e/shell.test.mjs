// The production binary in the sandbox: window policy, calls from pages and start-up.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { binary, named, probe, runScenario } from './support.mjs';

const erp = 'https://erp.quorin.example';
const title = 'Quorin外贸工具';
const unavailable = (command) => `Command ${command} is not available in this build`;
const refused = (command) => `Command ${command} not allowed by ACL`;

test('navigations of the main window follow the policy', { timeout: 180_000 }, async () => {
  const run = await runScenario('navigation');
  const paths = named(run, 'arrived').map((r) => r.path);
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);

  const [start] = named(run, 'start');
  assert.equal(start.type, 'string');
  assert.equal(start.version, '0.1.21');

  // The WhatsApp page in all its spellings loads, and so does a reload of it.
  assert.deepEqual(paths, ['/whatsapp/', '/whatsapp//', '/WhatsApp', '/finish']);
  assert.equal(named(run, 'reloaded').length, 1);

  // Every refused address leaves the document in place.
  const stayed = named(run, 'stayed');
  assert.equal(stayed.length, 10);
  for (const s of stayed) assert.ok(s.same && s.path === '/WhatsApp', `left the page for ${s.target}`);
  assert.equal(named(run, 'data-loaded').length, 0);

  // Only https without credentials and mailto go to the default handler.
  assert.deepEqual(run.handoffs, [
    'https://other.example/page',
    'mailto:sales@quorin.example?subject=hello',
    'https://erp.quorin.example:8443/',
    'https://other.example/page',  // the redirect's target
  ]);

  // A blob: document made by the ERP page is an ERP page.
  const [blob] = named(run, 'blob-loaded');
  assert.equal(blob.origin, erp);
  assert.match(blob.href, /^blob:https:\/\/erp\.quorin\.example\//);

  // The window keeps its own title whatever the page calls itself.
  assert.ok(named(run, 'title-changed').length);
  assert.match(run.windows, new RegExp(`_NET_WM_NAME\\(UTF8_STRING\\) = "${title}"`));
  assert.doesNotMatch(run.windows, /Title set by the page/);
  assert.equal(run.rc, 'running');
});

test('new windows and downloads follow the policy', { timeout: 180_000 }, async () => {
  const run = await runScenario('windows');
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);

  // Opened afresh, not as a related view, so window.open() gives the page no handle.
  assert.equal(named(run, 'open-erp')[0].returned, false);
  // The ERP popup is a plain window: no bridge, no way to call native code.
  assert.deepEqual(named(run, 'popup').map(({ ipc, version, handler }) => ({ ipc, version, handler })),
                   [{ ipc: 'undefined', version: 'undefined', handler: false }]);
  assert.match(run.windows, /"Quorin ERP \/popup"/);
  assert.equal(named(run, 'open-blank')[0].returned, false);
  assert.equal(named(run, 'open-other')[0].returned, false);
  assert.deepEqual(run.handoffs, ['https://other.example/opened', 'https://other.example/blank-target',
                                  'mailto:buyer@other.example']);

  assert.deepEqual(run.downloads, ['blob-report.txt', 'report.csv']);
  assert.equal(named(run, 'still-here')[0].path, '/');
});

test('only the main window\'s top-level ERP page reaches the commands', { timeout: 180_000 }, async () => {
  const run = await runScenario('calls');
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
  const failure = (error) => ({ ok: false, type: 'string', error });

  const login = named(run, 'login-calls')[0].results;
  assert.deepEqual(login.list, failure(unavailable('saved_logins')));
  assert.deepEqual(login.readMissing,
    failure('invalid args `email` for command `saved_login_read`: command saved_login_read missing required key email'));
  const bytes = failure('invalid args `email` for command `saved_login_read`: command saved_login_read expected a value for key email but the IPC call used a bytes payload');
  assert.deepEqual(login.readBytes, bytes);
  assert.deepEqual(login.readBuffer, bytes);
  assert.equal(login.readNumber.ok, false);
  assert.match(login.readNumber.error, /^invalid args `email` for command `saved_login_read`: invalid type: found number, expected string/);
  assert.deepEqual(login.unknown, failure(refused('no_such_command')));
  assert.deepEqual(login.view, failure(unavailable('whatsapp_view')));
  assert.deepEqual(login.bind, failure(unavailable('whatsapp_bind')));
  assert.equal(login.replaced, 'object');

  const whatsapp = named(run, 'whatsapp-calls')[0].results;
  assert.deepEqual(whatsapp.list, failure(refused('saved_logins')));
  assert.deepEqual(whatsapp.assist, failure(unavailable('whatsapp_assist')));

  // The other host's frame loads as in a browser, sees none of the globals, and its messages
  // to the handler are refused even for commands the ERP page may call.
  const [other] = named(run, 'other-frame');
  assert.ok(other, 'the cross-origin frame did not load');
  assert.deepEqual(other.seen, { ipc: 'undefined', version: 'undefined', whatsapp: 'undefined', topFrame: false,
                                 handlerVisible: true });
  for (const command of ['saved_logins', 'whatsapp_view', 'whatsapp_bind']) {
    assert.equal(other.results[command].ok, false);
    assert.equal(other.results[command].error, `Error: ${refused(command)}`);
  }
  assert.equal(named(run, 'other-frame').length, 2);
  assert.equal(named(run, 'srcdoc-frame').length, 1);
  assert.equal(named(run, 'data-frame').length, 1);
  assert.equal(named(run, 'other-page-loaded').length, 1);
  assert.equal(named(run, 'main-still-here')[0].path, '/whatsapp');
  const [erpFrame] = named(run, 'erp-frame');
  assert.deepEqual({ ipc: erpFrame.ipc, version: erpFrame.version }, { ipc: 'undefined', version: 'undefined' });
  assert.deepEqual(run.handoffs, []);
});

test('child views: placement, cut-out, filter, evaluation and close', { timeout: 180_000, skip: !probe }, async () => {
  const run = await runScenario('cutout', { program: probe });
  const seen = {};
  for (const line of run.log.split('\n')) {
    const m = /^PROBE (\S+) ?(.*)$/.exec(line);
    if (m) (seen[m[1]] ??= []).push(m[2]);
  }
  const one = (key) => (seen[key] || [])[0];
  assert.equal(one('done'), '', `probe did not finish:\n${run.log}`);
  assert.equal(one('created'), 'quorin-whatsapp-web');
  assert.equal(one('created-twice'), 'null');  // one view per label
  assert.deepEqual(seen['load-finished'].slice(0, 1), ['https://web.whatsapp.com/']);
  assert.equal(one('url'), 'https://web.whatsapp.com/');
  assert.equal(one('device-bounds'), '600x400');
  assert.equal(one('evaluate'), '{"title":"WhatsApp"}');
  assert.equal(one('evaluate-number'), 'nullopt');
  // Inside the hole the ERP page shows and gets the click; elsewhere the child view does.
  assert.equal(one('cutout'), 'true');
  assert.equal(one('pixel-hole'), 'srgb(255,0,0)');
  assert.equal(one('pixel-view'), 'srgb(239,234,226)');
  assert.notEqual(one('pixel-hole-closed'), 'srgb(255,0,0)');
  assert.deepEqual(named(run, 'erp-click').map(({ x, y }) => [x, y]), [[200, 220]]);
  assert.deepEqual(named(run, 'whatsapp-click').map(({ x, y }) => [x, y]), [[400, 300]]);
  // The filter is asked for top-level navigations only, and a refusal keeps the page.
  assert.ok(seen.filter.includes('https://other.example/elsewhere'));
  assert.equal(one('url-after-refusal'), 'https://web.whatsapp.com/');
  assert.equal(one('device-bounds-after'), '300x200');
  assert.equal(one('found-after-close'), 'no');
});

test('without a display the program stops at once with the start-up message', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(binary, [], { env, encoding: 'utf8', timeout: 30_000 });
  assert.notEqual(result.status, 0);
  assert.match(result.stderr, /^无法启动Quorin外贸工具: \S/);
  assert.equal(result.stdout, '');
});
