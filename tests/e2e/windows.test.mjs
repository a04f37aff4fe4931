// The main window's new-window and download hooks.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('new windows and downloads follow the policy', { timeout: 180_000 }, async () => {
  const run = await runScenario('windows');
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);

  // Opened afresh, not as a related view, so window.open() gives the page no handle.
  assert.equal(named(run, 'open-erp')[0].returned, false);
  // The ERP popup is a plain window: no bridge, no way to call native code.
  assert.deepEqual(named(run, 'popup').map(({ ipc, version, handler }) => ({ ipc, version, handler })),
                   [{ ipc: 'undefined', version: 'undefined', handler: false }]);
  assert.match(run.windows, /"Quorin ERP \/popup"/);
  assert.equal(named(run, 'open-blank')[0].returned, false);
  assert.equal(named(run, 'open-other')[0].returned, false);
  assert.deepEqual(run.handoffs, ['https://other.example/opened', 'https://other.example/blank-target',
                                  'mailto:buyer@other.example']);

  assert.deepEqual(run.downloads, ['blob-report.txt', 'report.csv']);
  assert.equal(named(run, 'still-here')[0].path, '/');
});
