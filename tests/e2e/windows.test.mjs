// The main window's new-window and download hooks.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('new windows and downloads follow the policy', { timeout: 180_000 }, async () => {
  const run = await runScenario('windows', { expect: { handoffs: 3, downloads: 2 } });
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);

  // A related window: window.open() gives the page its handle.
  assert.equal(named(run, 'open-erp')[0].returned, true);
  // It shares the opener's scripts, yet its calls are refused like any window but "main".
  const refused = (command) => ({ ok: false, type: 'string', error: `Command ${command} not allowed by ACL` });
  assert.deepEqual(named(run, 'popup').map(({ path, opener, ipc, handler, call, bridge }) => ({ path, opener, ipc, handler, call, bridge })), [
    { path: '/popup', opener: true, ipc: 'object', handler: false, call: refused('whatsapp_view'), bridge: refused('whatsapp_view') },
    { path: '/popup-post', opener: false, ipc: 'object', handler: false, call: refused('whatsapp_view'), bridge: refused('whatsapp_view') },
  ]);
  assert.match(run.windows, /"Quorin ERP \/popup"/);
  const posted = run.requests.filter((r) => r.url === '/popup-post');
  assert.deepEqual(posted.map(({ method, body }) => ({ method, body })), [{ method: 'POST', body: 'order=SO-2024-0815&format=pdf' }]);
  assert.equal(named(run, 'open-blank')[0].returned, false);
  assert.equal(named(run, 'open-other')[0].returned, false);
  assert.deepEqual(run.handoffs, ['https://other.example/opened', 'https://other.example/blank-target',
                                  'mailto:buyer@other.example']);

  assert.deepEqual(run.downloads, ['blob-report.txt', 'report.csv']);
  assert.equal(named(run, 'still-here')[0].path, '/');
});
