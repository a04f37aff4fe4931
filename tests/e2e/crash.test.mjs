// Web processes that die under the ERP page, found by pid and killed with SIGKILL.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('killed web processes come back; calls, the lease and saved logins survive', { timeout: 300_000 }, async () => {
  const run = await runScenario('crash', { timeout: 200 });
  const context = `${JSON.stringify(run.reports, null, 1)}\n${run.log}`;
  assert.ok(named(run, 'done').length, `scenario did not finish: ${context}`);
  assert.equal(named(run, 'main-survived').length, 0, context);
  assert.equal(named(run, 'kill-missed').length, 0, context);

  const [wa] = named(run, 'whatsapp-killed');
  assert.ok(wa, context);
  assert.deepEqual([wa.first, wa.shown], [{ ok: true, value: false }, { ok: true, value: true }], context);
  assert.ok(wa.killed.pid, context);
  assert.ok(wa.downMs >= 0 && wa.downMs < 5000, context);
  // A call whose evaluation died with the page answers as one made during the outage.
  assert.deepEqual(wa.killed.inFlight.value, { status: 'no-chat' }, context);
  // During the outage the call answers at once instead of waiting out its 5 seconds.
  assert.deepEqual(wa.outage.value, { status: 'no-chat' }, context);
  assert.ok(wa.outage.ms < 1000, context);
  assert.ok(wa.upMs > 0 && wa.upMs < 20000, context);
  assert.deepEqual(wa.events.slice(0, 1), [false], context);
  assert.equal(wa.events.at(-1), true, context);
  assert.deepEqual(wa.after, { ok: true, value: true }, context);
  assert.equal(wa.again.ok, true, context);
  assert.deepEqual(wa.again.value, wa.before.value, context);

  const [main] = named(run, 'main-killed');
  assert.ok(main, context);
  assert.equal(main.version, '0.1.21');
  assert.deepEqual(main.shown, { ok: true, value: true }, context);
  assert.deepEqual(main.status.value, wa.before.value, context);

  const [stall] = named(run, 'whatsapp-stalled');
  assert.ok(stall, context);
  assert.notEqual(stall.second.upAt, null, context);  // the second crash within the minute: reloaded
  assert.equal(stall.third.upAt, null, context);      // the third: left alone
  assert.equal(stall.stalledEvents.at(-1), false, context);
  assert.deepEqual(stall.stalled.value, { status: 'no-chat' }, context);
  assert.deepEqual(stall.reshow, { ok: true, value: false }, context);
  assert.notEqual(stall.upMs, null, context);
  assert.deepEqual(stall.shownAgain, { ok: true, value: true }, context);
  assert.deepEqual(stall.status.value, wa.before.value, context);

  const [logins] = named(run, 'logins-after');
  assert.deepEqual(logins.list, { ok: true, value: ['first@example.com', 'second@example.com'] }, context);
  assert.equal(logins.read, true);
  // One line per termination, none of them with an address.
  const lines = run.log.split('\n').filter((l) => /web process/.test(l));
  assert.equal(lines.length, 4, run.log);
  assert.match(lines[3], /three times within a minute/);
  assert.ok(!lines.some((l) => /https?:/.test(l)), run.log);
  assert.doesNotMatch(run.log, /CRITICAL|WARNING/, run.log);
  console.log(`figures: whatsapp back ${wa.upMs} ms after the kill (false after ${wa.downMs} ms,` +
              ` the call in flight answered after ${wa.killed.inFlight.ms} ms),` +
              ` main page back ${main.recoveredMs} ms after the kill`);
});
