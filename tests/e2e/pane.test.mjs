// The WhatsApp pane end to end, once its commands are part of the build.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('the pane shows over the ERP page and is released when the page leaves', { timeout: 180_000 }, async (t) => {
  const run = await runScenario('pane');
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
  if (named(run, 'pane-unwired').length) {
    t.skip('the pane commands are not part of this build');
    return;
  }
  const [shown] = named(run, 'pane-shown');
  assert.equal(shown.bound.ok, true, JSON.stringify(shown.bound));
  assert.deepEqual(shown.first, { ok: true, value: false });  // hidden until WhatsApp Web has loaded
  assert.equal(shown.event, true);
  assert.deepEqual(shown.second, { ok: true, value: true });
  // "/whatsapp//" is still the WhatsApp page: nothing was released.
  assert.deepEqual(named(run, 'pane-kept')[0].show, { ok: true, value: true });
  // Leaving "/whatsapp" released the pane: showing it again is not immediate.
  const [after] = named(run, 'pane-after-release');
  assert.notDeepEqual(after.show, { ok: true, value: true });
});
