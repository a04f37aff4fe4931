// Requests to the WhatsApp view take effect in the order the page issued them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('"show" then "hide" or "reload", not awaited, end hidden', { timeout: 240_000 }, async () => {
  const run = await runScenario('view-order', { timeout: 150 });
  const [report] = named(run, 'view-order');
  assert.ok(report, `${JSON.stringify(run.reports)}\n${run.log}`);
  assert.ok(report.calibrated);
  assert.equal(report.shown, 'srgb(239,234,226)');
  for (const { second, answers, pixel } of report.results) {
    assert.deepEqual(answers.map((a) => a.ok), [true, true], second);
    assert.equal(pixel, 'srgb(0,0,255)', `"show" then "${second}" left the view visible`);
  }
});
