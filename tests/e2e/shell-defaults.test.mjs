// The shell's defaults that users expect of a browser window, tried through the real binary with
// real X input: spell checking, zoom, print, find, reload and history keys, the link bubble, and
// the main view's own error page when the ERP host cannot be reached.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('main view: spelling, zoom, find, link bubble, F5, Alt+Left and Ctrl+P', { timeout: 240_000 }, async () => {
  const run = await runScenario('shell-defaults', { timeout: 150 });
  assert.deepEqual(named(run, 'defaults-failed'), [], run.log);
  const [main] = named(run, 'defaults-main');
  assert.ok(main, run.log);
  // Red dots under "helo" only; the context menu's first suggestion replaced it.
  assert.equal(main.misspeltUnderlined, true);
  assert.equal(main.correctUnderlined, false);
  assert.equal(main.menuShown, true);
  assert.equal(main.corrected, true);
  assert.match(main.afterSuggestion, /^(?!helo )\w+ world $/);
  assert.deepEqual(main.zoomed, { in: true, reset: true, out: true, wheel: true, wheelReset: true });
  // The find bar took the typing and selected a match.
  assert.equal(main.found, true);
  assert.equal(main.typedIntoPage, false);
  // Enter, Enter, Shift+Enter: the second, third and second match again ("a needle, a needle and a NEEDLE").
  assert.deepEqual(main.matches, [2, 12, 25, 12]);
  assert.equal(main.typedAfterClose, true, 'Escape closed the bar and typing reached the page');
  assert.deepEqual([main.bubbleShown, main.bubbleHidden], [true, true]);
  // The page that handled F5 kept it and was not reloaded.
  assert.deepEqual(main.kept, ['F5']);
  assert.equal(main.stillHere, true);
  assert.equal(named(run, 'defaults-reloaded')[0]?.newDocument, true);
  assert.equal(named(run, 'defaults-back').length, 1, 'Alt+Left went back from /second');
  assert.equal(named(run, 'defaults-print')[0]?.printDialog, true);
});

test('WhatsApp view: spelling in the composer, zoom with the pane in place, F5', { timeout: 180_000 }, async () => {
  const run = await runScenario('shell-defaults-pane', { timeout: 120 });
  assert.deepEqual(named(run, 'pane-defaults-failed'), [], run.log);
  const [pane] = named(run, 'pane-defaults');
  assert.ok(pane, run.log);
  assert.equal(pane.typed?.replace(/\s/g, ' '), 'helo world ');
  assert.equal(pane.underlined, true);
  assert.deepEqual([pane.zoomedIn, pane.restored], [true, true]);
  // The pane's right and bottom edges: WhatsApp inside, the ERP page just outside, before and after.
  assert.notEqual(pane.edgesBefore[0], pane.edgesBefore[1]);
  assert.deepEqual(pane.edgesZoomed, pane.edgesBefore);
  // Reloaded as the view command's "reload" does: hidden, both load events, shown again.
  assert.deepEqual(pane.loadEvents, [false, true]);
  assert.equal(pane.shownAgain, true);
});

const driverNotes = (run) =>
  existsSync(join(run.work, 'driver.jsonl'))
    ? readFileSync(join(run.work, 'driver.jsonl'), 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    : [];

// Each run starts with the ERP host unreachable; the driver waits for the error page on the screen
// (its retry button), then brings the host back.
for (const { name, offline, driver, monitor, reason, recovery } of [
  { name: 'offline-retry', offline: 'dns', driver: 'retry-button.mjs', reason: "the server's name could not be resolved",
    recovery: 'clicked' },
  { name: 'offline-network', offline: 'dns', driver: 'network-back.mjs', monitor: 'netlink',
    reason: "the server's name could not be resolved", recovery: 'route-added' },
  { name: 'offline-refused', offline: 'refused', driver: 'observe.mjs', reason: 'the connection was refused' },
  { name: 'offline-tls', offline: 'tls', driver: 'observe.mjs', reason: 'the secure connection failed' },
]) {
  test(`error page: ${name}`, { timeout: 180_000 }, async () => {
    const run = await runScenario(name, { timeout: 90, scenario: 'erp-offline', erpOffline: offline, driver, networkMonitor: monitor });
    const notes = driverNotes(run);
    const failure = notes.find((n) => n.name === 'failure');
    assert.deepEqual([failure?.address, failure?.reason], ['https://erp.quorin.example/', reason], run.log);
    assert.ok(notes.find((n) => n.name === 'error-page')?.button, 'the error page and its retry button were drawn');
    if (!recovery) return;
    assert.ok(notes.find((n) => n.name === recovery));
    // The ERP page loaded in place of the error page, with its bridge.
    const [reached] = named(run, 'erp-reached');
    assert.deepEqual([reached?.href, reached?.bridge, reached?.history], ['https://erp.quorin.example/', 'string', 1], run.log);
  });
}

test('error page: a dropped connection on the WhatsApp page; the page replaces it and the pane is released', { timeout: 180_000 }, async () => {
  const run = await runScenario('error-page-pane', { timeout: 90, driver: 'pane-gone.mjs' });
  const [open] = named(run, 'pane-open');
  assert.equal(open?.ok, true, run.log);
  assert.ok(open.listeners > 0);
  const notes = driverNotes(run);
  const failure = notes.find((n) => n.name === 'failure');
  assert.deepEqual([failure?.address, failure?.reason], ['https://erp.quorin.example/reset-connection', 'the connection was reset'], run.log);
  assert.ok(notes.find((n) => n.name === 'error-page')?.button);
  assert.equal(notes.find((n) => n.name === 'pane')?.listeners, 0, 'the WhatsApp view was closed');
});
