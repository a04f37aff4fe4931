// The main window in the engine's own terms: what reaches which server, frames, downloads and
// the pane's release on a back/forward-cache restore.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { named, runScenario } from './support.mjs';

describe('the main window', { timeout: 240_000 }, () => {
  let run;
  const one = (name) => {
    const [report] = named(run, name);
    assert.ok(report, `no "${name}" report: ${JSON.stringify(run.reports)}\n${run.log}`);
    return report;
  };
  before(async () => {
    run = await runScenario('shell', { timeout: 120, expect: { handoffs: 2, downloads: 2 } });
  });

  test('frames on other hosts load and navigate; refused top-level requests never leave', () => {
    assert.deepEqual(named(run, 'other-frame').map((r) => r.seen.topFrame), [false]);
    assert.equal(one('frames').blank, 'about:blank');
    assert.equal(one('refused').same, true);
    const other = run.requests.filter((r) => r.host === 'other.example').map((r) => `${r.method} ${r.url}`);
    assert.deepEqual(other, ['GET /frame', 'GET /frame-moved']);
    // The POST's address goes to the default handler once (without its body); http never.
    assert.deepEqual(run.handoffs, ['https://other.example/posted', 'https://other.example/from-whatsapp']);
  });

  test('a refused navigation and downloads on the WhatsApp page keep the pane; downloads never overwrite', () => {
    const downloaded = one('downloaded');
    assert.deepEqual([downloaded.bound.ok, downloaded.load, downloaded.same], [true, true, '/whatsapp']);
    assert.deepEqual(downloaded.shown, { ok: true, value: true });
    assert.deepEqual(downloaded.afterFragment, { ok: true, value: true });
    assert.deepEqual(downloaded.elsewhere, { ok: false, type: 'string', error: '需要Quorin外贸工具 会话授权。' });
    assert.deepEqual(downloaded.returned, { ok: true, value: true });
    assert.deepEqual(run.downloads, ['report (1).csv', 'report.csv']);
  });

  test('going back to a cached page releases the pane', () => {
    assert.equal(one('restored').persisted, true);
    assert.deepEqual(one('after-restore').shown, { ok: false, type: 'string', error: '需要Quorin外贸工具 会话授权。' });
  });
});
