// The assist script in the product's engine, against a stand-in chat.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('a snapshot of a stand-in chat comes back through the WhatsApp view', { timeout: 180_000 }, async () => {
  const run = await runScenario('assist-chat', { timeout: 90 });
  assert.deepEqual(named(run, 'chat-failed'), [], run.log);
  const [{ snapshot }] = named(run, 'chat-snapshot');
  assert.equal(snapshot.ok, true, JSON.stringify(snapshot));
  assert.equal(snapshot.value.status, 'active');
  assert.equal(snapshot.value.key, '8613800138000@c.us|Alice');
  // Newest first.
  assert.deepEqual(
    snapshot.value.messages.map((m) => [m.direction, m.body]),
    [
      ['inbound', 'Thank you. What is the delivery time?'],
      ['outbound', 'Sure, attached is our quotation for 500 units.'],
      ['inbound', 'Hello, could you send the latest price list?'],
    ],
  );
});
