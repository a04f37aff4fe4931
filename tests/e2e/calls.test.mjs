// Calls from pages: who reaches the commands, and what a refusal looks like to the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

const refused = (command) => `Command ${command} not allowed by ACL`;

test('only the main window\'s top-level ERP page reaches the commands', { timeout: 180_000 }, async () => {
  const run = await runScenario('calls');
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
  const failure = (error) => ({ ok: false, type: 'string', error });

  const login = named(run, 'login-calls')[0].results;
  // Where the grants allow it the call reaches the command: whatever the command answers (its
  // result, its own message, or the unavailable-body message), it is not the access refusal.
  const reached = (command, result) => {
    if (result.ok) return;
    assert.equal(result.type, 'string', `${command} rejected with a non-string`);
    assert.notEqual(result.error, refused(command));
  };
  reached('saved_logins', login.list);
  reached('whatsapp_view', login.view);
  reached('whatsapp_bind', login.bind);
  // Argument decoding comes before any command body, so these messages are the registry's.
  assert.deepEqual(login.readMissing,
    failure('invalid args `email` for command `saved_login_read`: command saved_login_read missing required key email'));
  const bytes = failure('invalid args `email` for command `saved_login_read`: command saved_login_read expected a value for key email but the IPC call used a bytes payload');
  assert.deepEqual(login.readBytes, bytes);
  assert.deepEqual(login.readBuffer, bytes);
  assert.equal(login.readNumber.ok, false);
  assert.match(login.readNumber.error, /^invalid args `email` for command `saved_login_read`: invalid type: found number, expected string/);
  assert.deepEqual(login.unknown, failure(refused('no_such_command')));
  for (const result of [login.loneCommand, login.loneArgs]) {
    assert.equal(typeof result, 'object', JSON.stringify(result));
    if (!result.ok) assert.equal(result.type, 'string');
  }
  assert.equal(login.replaced, 'object');

  const whatsapp = named(run, 'whatsapp-calls')[0].results;
  assert.deepEqual(whatsapp.list, failure(refused('saved_logins')));
  reached('whatsapp_assist', whatsapp.assist);

  // The other host's frame loads as in a browser and sees none of the globals; there is no
  // message handler to post to either: calls exist only as the top frame's call function.
  const [other] = named(run, 'other-frame');
  assert.ok(other, 'the cross-origin frame did not load');
  assert.deepEqual(other.seen, { ipc: 'undefined', version: 'undefined', whatsapp: 'undefined', topFrame: false,
                                 handlerVisible: false });
  assert.deepEqual(other.results, {});
  assert.equal(named(run, 'other-frame').length, 2);
  assert.equal(named(run, 'srcdoc-frame').length, 1);
  assert.equal(named(run, 'data-frame').length, 1);
  assert.equal(named(run, 'other-page-loaded').length, 1);
  assert.equal(named(run, 'main-still-here')[0].path, '/whatsapp');
  const [erpFrame] = named(run, 'erp-frame');
  assert.deepEqual({ ipc: erpFrame.ipc, version: erpFrame.version }, { ipc: 'undefined', version: 'undefined' });
  assert.deepEqual(run.handoffs, []);
});
