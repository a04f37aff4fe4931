// Long assist results reach the ERP page whole, whichever way the shell brings them back.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('a 1 MiB result arrives whole in a page that took the store name and in one that did not', { timeout: 180_000 }, async () => {
  const run = await runScenario('assist-long-result', { timeout: 90 });
  assert.deepEqual(named(run, 'long-failed'), [], run.log);
  assert.deepEqual(named(run, 'whatsapp-hold').map((r) => r.held), [true], run.log);
  const [long] = named(run, 'long-results');
  assert.ok(long, run.log);
  assert.deepEqual(long.taken, { ok: true, length: 1024 * 1024 });
  assert.deepEqual(long.free, { ok: true, length: 1024 * 1024 });
  assert.equal(long.same, true);
});
