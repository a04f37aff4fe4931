// The WhatsApp bind lease end to end: the fake ERP's bind endpoint, the program's bind and view
// commands, and the release when the main window leaves "/whatsapp".
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

const notAuthorised = '需要Quorin外贸工具 会话授权。';
const refused = (error) => ({ ok: false, type: 'string', error });
const ok = (value) => ({ ok: true, value });
const finished = (run) =>
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);

test('a bind lets the pane show until the page leaves "/whatsapp"', { timeout: 180_000 }, async () => {
  const run = await runScenario('lease');
  finished(run);

  const [first] = named(run, 'first');
  // A redirect is not followed: the 302 itself is the answer, and nothing is stored.
  assert.deepEqual(first.redirected, refused('Quorin会话授权已失效，请重新登录。'));
  assert.deepEqual(first.unbound, refused(notAuthorised));
  assert.deepEqual(first.bound, ok(null));
  assert.deepEqual(first.shown, ok(false));  // a new view, still loading

  // "/login" is an ERP page, so the access rules let the call through; the command refuses it.
  assert.deepEqual(named(run, 'login')[0].bound, refused('当前窗口无法授权 WhatsApp 浏览器。'));

  const [back] = named(run, 'back');
  assert.deepEqual(back.released, refused(notAuthorised));
  assert.deepEqual(back.bound, ok(null));
  assert.deepEqual(back.shown, ok(false));  // the old view was closed: a new one is made

  for (const ticket of ['0123456789abcdef'.repeat(4), '0'.repeat(56) + '00000302']) {
    assert.ok(!run.log.includes(ticket), `a ticket is in the log:\n${run.log}`);
  }
});

test('a renewed lease outlives the first one and then runs out', { timeout: 240_000 }, async () => {
  const run = await runScenario('lease-expiry', { timeout: 150 });
  finished(run);
  const [expiry] = named(run, 'expiry');
  assert.deepEqual(expiry.first, ok(null));
  assert.deepEqual(expiry.shown, ok(false));
  assert.deepEqual(expiry.renewed, ok(null));
  // The renewal must land before the first lease ends for the middle check to mean anything.
  assert.ok(expiry.renewedAfter + expiry.renewSeconds < 29, JSON.stringify(expiry));
  // Same profile: the view was kept, and it has loaded WhatsApp Web by now.
  assert.deepEqual(expiry.kept, ok(true));
  assert.deepEqual(expiry.expired, refused(notAuthorised));
  // Had the lapsed lease been left in place, the same profile would have kept the loaded view.
  assert.deepEqual(expiry.rebound, ok(null));
  assert.deepEqual(expiry.reshown, ok(false));
});
