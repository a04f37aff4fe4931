// What the main window hands to the desktop's default handler, and what it holds back.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('scripted hand-offs are rate-limited; a pop-up hands off its own; a click is a gesture through a redirect', { timeout: 180_000 }, async () => {
  const run = await runScenario('handoffs', { expect: { handoffs: 6 } });
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
  assert.equal(named(run, 'popup')[0].done, true);
  const [clicked] = named(run, 'clicked');
  assert.equal(clicked.calibrated, true);
  assert.equal(clicked.path, '/');

  // Of each scripted pair within half a second, one.
  const pairs = [['https://other.example/scripted-nav', 'https://other.example/scripted-open'],
                 ['mailto:first@other.example', 'mailto:second@other.example']];
  for (const pair of pairs) assert.equal(run.handoffs.filter((h) => pair.includes(h)).length, 1, JSON.stringify(run.handoffs));
  assert.deepEqual(run.handoffs.filter((h) => !pairs.flat().includes(h)), [
    'https://other.example/popup-left',
    'https://other.example/popup-opened',
    'mailto:tick@other.example',
    'https://other.example/page',  // the clicked link's redirect target
  ]);
  assert.deepEqual(run.requests.filter((r) => r.host === 'other.example'), []);
});
