// The WhatsApp view on screen: cover holes, reload, per-profile storage, refused navigations and
// windows, and the assist call, all driven from the ERP page through the bridge.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { named, runScenario } from './support.mjs';

const pageColour = 'srgb(0,0,255)';
const coverColour = 'srgb(255,0,255)';
const viewColour = 'srgb(239,234,226)';  // the stand-in's background

describe('the WhatsApp view driven by the ERP page', { timeout: 240_000 }, () => {
  let run;
  let unwired = false;
  const one = (name) => {
    const [report] = named(run, name);
    assert.ok(report, `no "${name}" report: ${JSON.stringify(run.reports)}\n${run.log}`);
    return report;
  };
  before(async () => {
    run = await runScenario('pane-view', { timeout: 150 });
    assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);
    unwired = named(run, 'pane-unwired').length > 0;
  });

  test('two cover holes show the ERP page and pass its clicks; the rest reaches WhatsApp', (t) => {
    if (unwired) return t.skip('the pane commands are not part of this build');
    const shown = one('pane-view-shown');
    assert.deepEqual([shown.first, shown.firstLoad, shown.second], [{ ok: true, value: false }, true, { ok: true, value: true }]);
    assert.ok(shown.calibrated, 'the calibration click did not reach the page');
    // The stand-in's header is at its top and its white chat list at its left.
    assert.deepEqual(shown.shownPixels, {
      hole1: coverColour, hole2: coverColour, view: viewColour, page: pageColour,
      top: 'srgb(0,168,132)', above: pageColour, bottom: viewColour, below: pageColour,
      left: 'srgb(255,255,255)', leftOut: pageColour, right: viewColour, rightOut: pageColour,
    });
    // Every click the page got: the calibration outside the pane and the one through the first hole.
    assert.deepEqual(named(run, 'erp-click').map(({ x, y }) => [x, y]), [[40, 720], shown.points.hole1]);
    // The click in the pane outside the holes, in the view's own coordinates (pane at 100, 80).
    const clicks = named(run, 'whatsapp-click');
    assert.equal(clicks.length, 1, JSON.stringify(clicks));
    assert.ok(Math.abs(clicks[0].x - 400) <= 2 && Math.abs(clicks[0].y - 250) <= 2, JSON.stringify(clicks[0]));
  });

  test('"reload" answers false and hides the view; the page hears false, then true', (t) => {
    if (unwired) return t.skip('the pane commands are not part of this build');
    const reload = one('pane-view-reload');
    assert.deepEqual(reload.reload, { ok: true, value: false });
    assert.equal(reload.reloadLoad, true);
    assert.deepEqual(reload.reloadEvents, [false, true]);
    // Loaded again, yet hidden until the page shows it: the page is seen through the whole pane.
    const hidden = Object.fromEntries(Object.keys(reload.hiddenPixels).map((k) => [k, /^hole/.test(k) ? coverColour : pageColour]));
    assert.deepEqual(reload.hiddenPixels, hidden);
    assert.ok(Object.keys(hidden).length > 4, JSON.stringify(hidden));
    assert.deepEqual(reload.afterReload, { ok: true, value: true });
    assert.equal(reload.reshownPixels.view, viewColour);
  });

  test('each profile keeps its own storage, which outlives its view', (t) => {
    if (unwired) return t.skip('the pane commands are not part of this build');
    const { views } = one('pane-view-profiles');
    for (const view of views) {
      // A profile switch closes the view; the next "show" creates a new one.
      assert.deepEqual([view.name, view.bound.ok, view.shown, view.load], [view.name, true, { ok: true, value: false }, true]);
    }
    // Loads in order: A, A after "reload", B, A again.
    // Another origin's top-level page gets no call function.
    assert.deepEqual(named(run, 'whatsapp-storage').map(({ ipc }) => ipc), Array(4).fill('undefined'));
    const loads = named(run, 'whatsapp-storage').map(({ stored, cookie }) => [stored, cookie]);
    assert.equal(loads.length, 4, JSON.stringify(loads));
    const mine = loads[1][0];
    assert.match(mine ?? '', /^[0-9a-z]+$/);
    assert.deepEqual(loads, [[null, null], [mine, mine], [null, null], [mine, mine]]);
    const profiles = join(run.work, 'home/.local/share/vi.dedoziriz.uruzoza/whatsapp-profiles');
    assert.ok(existsSync(profiles), profiles);
    assert.deepEqual(readdirSync(profiles).sort(), ['0123456789abcdef'.repeat(2), 'fedcba9876543210'.repeat(2)]);
  });

  test('inside the view, a link to another site and window.open go nowhere', (t) => {
    if (unwired) return t.skip('the pane commands are not part of this build');
    const refusals = one('pane-view-refusals');
    assert.deepEqual([refusals.openListeners > 0, refusals.linkListeners > 0], [true, true]);
    assert.equal(one('whatsapp-open').returned, null);
    assert.equal(one('whatsapp-link').location, 'https://web.whatsapp.com/');
    // Not in the view, not in a window of its own, not handed to the desktop.
    assert.deepEqual(named(run, 'other-page-loaded'), []);
    // Stopped before the request left, and the ERP page heard of no load.
    assert.deepEqual(run.requests.filter((r) => r.host === 'other.example'), []);
    assert.deepEqual(refusals.refusalEvents, []);
    assert.deepEqual(run.handoffs, []);
    const topLevels = run.windows.split('\n').filter((l) => /WM_CLASS\(STRING\) = "quorin"/.test(l));
    assert.equal(topLevels.length, 1, run.windows);
  });

  test('assist answers "no-chat" without a view, runs the assist script in the view and bounds its result', (t) => {
    if (unwired) return t.skip('the pane commands are not part of this build');
    const shown = one('pane-view-shown');
    assert.deepEqual(shown.noView, { ok: true, value: { status: 'no-chat' } });
    // The stand-in has neither a sign-in code nor a chat list that the script knows.
    assert.deepEqual(shown.loginStatus, { ok: true, value: { status: 'checking' } });
    // The stand-in's logout status sized so that the result text is 12 MiB, then one byte more.
    const { atLimit, overLimit } = one('pane-view-result-limit');
    assert.deepEqual(atLimit, { ok: true, length: 12 * 1024 * 1024 });
    assert.deepEqual(overLimit, { ok: false, type: 'string', error: '会话辅助返回的数据过大' });
  });
});
