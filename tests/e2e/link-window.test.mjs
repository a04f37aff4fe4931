// "Open Link in New Window" from the ERP page's context menu gives what the new-window hook
// decides: one window for an ERP link, a hand-off for a link elsewhere.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('"Open Link in New Window" opens one window for an ERP link and hands an outside link off', { timeout: 180_000 }, async () => {
  const run = await runScenario('link-window');
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
  assert.deepEqual(named(run, 'link-window-opened').map((r) => r.path), ['/linked-page']);
  // One window shows the page; none is left blank beside it.
  assert.equal(run.windows.split('\n').filter((w) => w.includes('"Quorin ERP /linked-page"')).length, 1, run.windows);
  assert.doesNotMatch(run.log, /already has parent/);
  assert.deepEqual(run.handoffs, ['https://other.example/linked-elsewhere']);
});
