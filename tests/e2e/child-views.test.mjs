// The shell's child-view API, driven by a test program against the same sandbox.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, probe, runScenario } from './support.mjs';

test('child views: placement, cut-out, filter, evaluation and close', { timeout: 180_000, skip: !probe }, async () => {
  const run = await runScenario('cutout', { program: probe });
  const seen = {};
  for (const line of run.log.split('\n')) {
    const m = /^PROBE (\S+) ?(.*)$/.exec(line);
    if (m) (seen[m[1]] ??= []).push(m[2]);
  }
  const one = (key) => (seen[key] || [])[0];
  assert.equal(one('done'), '', `probe did not finish:\n${run.log}`);
  assert.equal(one('created'), 'quorin-whatsapp-web');
  assert.equal(one('created-twice'), 'null');  // one view per label
  assert.deepEqual(seen['load-finished'].slice(0, 1), ['https://web.whatsapp.com/']);
  assert.equal(one('url'), 'https://web.whatsapp.com/');
  assert.equal(one('device-bounds'), '600x400');
  assert.equal(one('evaluate'), '{"title":"WhatsApp"}');
  assert.equal(one('evaluate-number'), 'nullopt');
  // Inside the hole the ERP page shows and gets the click; elsewhere the child view does.
  assert.equal(one('cutout'), 'true');
  assert.equal(one('pixel-hole'), 'srgb(255,0,0)');
  assert.equal(one('pixel-view'), 'srgb(239,234,226)');
  assert.notEqual(one('pixel-hole-closed'), 'srgb(255,0,0)');
  assert.deepEqual(named(run, 'erp-click').map(({ x, y }) => [x, y]), [[200, 220]]);
  assert.deepEqual(named(run, 'whatsapp-click').map(({ x, y }) => [x, y]), [[400, 300]]);
  // Off-origin http(s) never reaches the filter (stopped before its request); other schemes do,
  // and a refusal keeps the page.
  assert.ok(!(seen.filter || []).includes('https://other.example/elsewhere'), JSON.stringify(seen.filter));
  assert.ok((seen.filter || []).includes('mailto:someone@other.example'), JSON.stringify(seen.filter));
  assert.equal(one('url-after-refusal'), 'https://web.whatsapp.com/');
  assert.equal(one('device-bounds-after'), '300x200');
  assert.equal(one('found-after-close'), 'no');
});
