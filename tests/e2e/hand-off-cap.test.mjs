// Scripted hand-offs of the main view are bounded per document.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('without a gesture a document hands off three times at most', { timeout: 180_000 }, async () => {
  const run = await runScenario('hand-off-flood', { timeout: 60, expect: { handoffs: 6 } });
  assert.equal(named(run, 'flooded').length, 1, run.log);
  // 30 submissions in 3 s from each document: three go out (the throttle spaces them), then none
  // until the next document.
  const rounds = run.handoffs.map((url) => new URL(url).searchParams.get('round'));
  assert.deepEqual(rounds, ['1', '1', '1', '2', '2', '2'], run.handoffs.join('\n'));
});
