// An assist result holding a lone-surrogate escape is passed to the page unchanged.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('a snapshot whose label ends inside an emoji succeeds', { timeout: 180_000 }, async () => {
  const run = await runScenario('assist-surrogate', { timeout: 90 });
  assert.deepEqual(named(run, 'chat-failed'), [], run.log);
  const [{ snapshot, units, keyLength }] = named(run, 'chat-snapshot');
  assert.equal(snapshot.ok, true, JSON.stringify(snapshot));
  assert.equal(snapshot.value.status, 'active');
  // "<jid>|" and 160 units of label, the last one the emoji's high surrogate alone.
  assert.equal(keyLength, '8613800138001@c.us|'.length + 160);
  assert.deepEqual(units, [0x41, 0x41, 0xd83d]);
  assert.equal(snapshot.value.messages[0].body, 'Hi \u{1F44B}');
});
