// The production binary in the sandbox: window policy, calls from pages and start-up.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { binary, named, runScenario } from './support.mjs';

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
  assert.equal(stayed.length, 9);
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
  const [erpFrame] = named(run, 'erp-frame');
  assert.deepEqual({ ipc: erpFrame.ipc, version: erpFrame.version }, { ipc: 'undefined', version: 'undefined' });
  assert.deepEqual(run.handoffs, []);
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
