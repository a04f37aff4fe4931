// Keyboard focus between the ERP page and the WhatsApp pane, typed through ibus as GTK's input
// method: a live draft translation that answers after the user clicked into the composer leaves
// the focus there, and one that answers while the user stays in the ERP field keeps the typing
// in the field.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

// Letters only: the input method's round trip may reorder the keys of a burst, never move them.
const letters = (text) => [...(text || '')].sort().join('');

test('typing follows the user\'s click into the composer through a live draft translation', { timeout: 240_000 }, async () => {
  const run = await runScenario('pane-focus', { timeout: 150, inputMethod: 'ibus' });
  const [results] = named(run, 'focus-results');
  assert.ok(results, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
  const { moved, stayed } = results;
  assert.deepEqual([moved.result, stayed.result].map((r) => r.value), [
    { status: 'filled', restoreFocus: true }, { status: 'filled', restoreFocus: true }]);
  assert.equal(letters(moved.erp), letters('erp'), JSON.stringify(moved));
  assert.ok(moved.composer?.startsWith('Draft one'), JSON.stringify(moved));
  assert.equal(letters(moved.composer.slice('Draft one'.length)), 'abc', JSON.stringify(moved));
  assert.equal(letters(stayed.erp), letters('erpxyz'), JSON.stringify(stayed));
  assert.equal(stayed.composer, 'Draft two');
});
