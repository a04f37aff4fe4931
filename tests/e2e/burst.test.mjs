// 500 calls at once from the ERP page: each settles as it would alone, the saved-login index stays
// consistent, and the page keeps drawing frames.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('a burst of 500 mixed calls settles completely with a consistent index', { timeout: 300_000 }, async () => {
  const run = await runScenario('burst', { timeout: 200 });
  const context = `${JSON.stringify(run.reports, null, 1)}\n${run.log}`;
  assert.ok(named(run, 'done').length, `scenario did not finish: ${context}`);

  const [wa] = named(run, 'burst-whatsapp');
  assert.equal(wa.ready, true, context);
  assert.equal(wa.settled, 500);
  // On the WhatsApp page the saved-login commands are refused, the pane answers as it does alone.
  const expected = {};
  for (const kind of ['list', 'write', 'hide', 'assist']) expected[`${kind} ${JSON.stringify(wa.before[kind])}`] = true;
  assert.equal(wa.before.write.ok, false, context);
  for (const key of Object.keys(wa.tally)) assert.ok(expected[key], `unexpected answer ${key}: ${context}`);
  assert.equal(wa.before.assist.ok, true, context);
  assert.notDeepEqual(wa.before.assist.value, { status: 'no-chat' }, context);
  assert.deepEqual(wa.after, wa.before, context);

  const [login] = named(run, 'burst-login');
  assert.equal(login.settled, 500);
  assert.deepEqual(login.before.list, { ok: true, value: [] }, context);
  assert.deepEqual(login.writes, [JSON.stringify({ ok: true, value: null })], context);
  assert.equal(login.writeCount, 50);
  assert.equal(login.listsConsistent, true, context);
  assert.deepEqual(login.others, [], context);
  const all = Array.from({ length: 50 }, (_, i) => `burst${String(i).padStart(2, '0')}@example.com`);
  assert.deepEqual(login.after.list, { ok: true, value: all }, context);
  assert.deepEqual(login.reads, [true, true, true], context);
  const index = JSON.parse(readFileSync(join(run.work, 'home/.local/share/vi.dedoziriz.uruzoza/saved-login-accounts.json'), 'utf8'));
  assert.deepEqual(index, all);
  // The page kept drawing while the calls were under way.
  assert.ok(login.frames > 0 && wa.frames > 0, context);

  console.log(`figures: WhatsApp page burst ${wa.ms} ms, longest frame gap ${wa.longestFrameGapMs} ms` +
              ` (baseline ${wa.baselineGapMs} ms); login page burst ${login.ms} ms, longest frame gap` +
              ` ${login.longestFrameGapMs} ms (baseline ${login.baselineGapMs} ms)`);
});
