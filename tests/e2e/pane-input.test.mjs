// Input in the WhatsApp pane as a user gives it: paste, drop and element fullscreen, with real X
// input through the production binary.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { named, runScenario } from './support.mjs';

describe('input in the WhatsApp pane', { timeout: 240_000 }, () => {
  let results;
  before(async () => {
    const run = await runScenario('pane-input', { timeout: 150 });
    [results] = named(run, 'input-results');
    assert.ok(results, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
  });

  test('an image pasted into the composer reaches the page as an image file', () => {
    const { paste } = results;
    assert.ok(paste, 'no paste event');
    assert.ok(paste.types.includes('Files'), JSON.stringify(paste));
    assert.ok(paste.items.some((i) => i.kind === 'file' && i.type === 'image/png'), JSON.stringify(paste));
    assert.equal(paste.files.length, 1, JSON.stringify(paste));
    assert.equal(paste.files[0].type, 'image/png');
    assert.equal(paste.files[0].head, '89504e470d0a1a0a');  // the PNG's own bytes
  });

  test('a file dropped from the file manager reaches the drop event with its bytes; a link as its URI', () => {
    const { drop, dragged } = results;
    assert.equal(dragged.dragged, true, JSON.stringify(dragged));
    assert.ok(drop, 'no drop event');
    assert.ok(drop.types.includes('Files'), JSON.stringify(drop));
    assert.deepEqual(drop.files.map(({ name, size, head }) => ({ name, size, head })),
      [{ name: 'price-list.csv', size: 22, head: '736b752c70726963' }]);
    const { linkDrop } = results;
    assert.deepEqual([linkDrop?.files, linkDrop?.uris], [[], 'https://other.example/catalogue'], JSON.stringify(linkDrop));
  });

  test('an element fullscreen covers the window; leaving restores the pane and its hole', () => {
    const pane = 'srgb(239,234,226)';
    const page = 'srgb(0,0,255)';
    const coverColour = 'srgb(255,0,255)';
    const green = 'srgb(0,128,0)';
    assert.deepEqual(results.before, { hole: coverColour, pane: 'srgb(239,234,226)', outside: page, corner: page });
    assert.equal(results.rounds.length, 2);
    for (const round of results.rounds) {
      assert.equal(round.entered?.element, 'video', JSON.stringify(round));
      assert.deepEqual(round.during, { hole: green, pane: green, outside: green, corner: green }, round.leave);
      assert.equal(round.left?.element, null, JSON.stringify(round));
      assert.deepEqual(round.after, { hole: coverColour, pane, outside: page, corner: page }, round.leave);
      // The ERP page underneath kept its size throughout.
      assert.deepEqual([round.sizeDuring, round.sizeAfter], [results.sizeBefore, results.sizeBefore], round.leave);
    }
  });
});
