// The WhatsApp pane end to end, once its commands are part of the build.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario, workRoot } from './support.mjs';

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

test('a WhatsApp view whose navigation filter cannot be built stays empty', { timeout: 180_000 }, async (t) => {
  mkdirSync(workRoot, { recursive: true });
  const home = mkdtempSync(join(workRoot, 'no-filter-home-'));
  try {
    // A file where the profile's filter store would be.
    const profile = join(home, '.local/share/vi.dedoziriz.uruzoza/whatsapp-profiles', '0123456789abcdef'.repeat(2));
    mkdirSync(profile, { recursive: true });
    writeFileSync(join(profile, 'content-filters'), '');
    const run = await runScenario('pane', { home });
    if (named(run, 'pane-unwired').length) return t.skip('the pane commands are not part of this build');
    const [shown] = named(run, 'pane-shown');
    assert.ok(shown, run.log);
    assert.equal(shown.bound.ok, true, JSON.stringify(shown.bound));
    assert.deepEqual([shown.first, shown.event, shown.second], [{ ok: true, value: false }, false, { ok: true, value: false }]);
    assert.deepEqual(run.requests.filter((r) => r.host === 'web.whatsapp.com'), []);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
