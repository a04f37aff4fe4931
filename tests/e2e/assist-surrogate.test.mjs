// An assist result holding a lone-surrogate escape is passed to the page unchanged.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('a snapshot whose label ends inside an emoji succeeds', { timeout: 180_000 }, async () => {
  const run = await runScenario('assist-surrogate', { timeout: 90 });
  assert.deepEqual(named(run, 'chat-failed'), [], run.log);
  const [{ snapshot, units, bodyUnits, keyLength }] = named(run, 'chat-snapshot');
  assert.equal(snapshot.ok, true, JSON.stringify(snapshot));
  assert.equal(snapshot.value.status, 'active');
  // The label is cut before the emoji, never inside it: "<jid>|" and 159 units.
  assert.equal(keyLength, '8613800138001@c.us|'.length + 159);
  assert.deepEqual(units, [0x41, 0x41, 0x41]);
  // The page's own lone surrogate reaches the ERP page unchanged.
  assert.deepEqual(bodyUnits, [0x48, 0x69, 0x20, 0xd83d]);
});
