// The main window's navigation hook, the version global and the fixed window title.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

const erp = 'https://erp.quorin.example';
const title = 'Quorin外贸工具';

test('navigations of the main window follow the policy', { timeout: 180_000 }, async () => {
  const run = await runScenario('navigation', { expect: { handoffs: 4 } });
  const paths = named(run, 'arrived').map((r) => r.path);
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);

  const [start] = named(run, 'start');
  assert.equal(start.type, 'string');
  assert.equal(start.version, '0.1.21');

  // The WhatsApp page in all its spellings loads, and so does a reload of it.
  assert.deepEqual(paths, ['/whatsapp/', '/whatsapp//', '/WhatsApp', '/finish']);
  assert.equal(named(run, 'reloaded').length, 1);

  // Every refused address leaves the document in place.
  const stayed = named(run, 'stayed');
  assert.equal(stayed.length, 12);
  for (const s of stayed) {
    assert.ok(s.same && s.path === (s.case === 'lookalike' ? '/finish' : '/WhatsApp'), `left the page for ${s.target}`);
  }
  assert.equal(named(run, 'data-loaded').length, 0);

  // Only https without credentials and mailto go to the default handler, three times at most
  // from one document without a gesture: the other port's address is not handed off.
  assert.deepEqual(run.handoffs, [
    'https://other.example/page',
    'mailto:sales@quorin.example?subject=hello',
    'https://other.example/page',  // the redirect's target
    'https://erp-quorin.example/',
  ]);

  // Refused documents are stopped before their request leaves: the other host heard nothing,
  // not even the redirect's target; the ERP server only what was let through.
  assert.deepEqual(run.requests.filter((r) => r.host !== 'erp.quorin.example' && r.host !== 'web.whatsapp.com'), []);
  assert.deepEqual(run.requests.filter((r) => r.host === 'erp.quorin.example').map((r) => r.url),
                   ['/', '/whatsapp/', '/whatsapp/', '/whatsapp//?q=1', '/WhatsApp', '/redirect-other', '/finish']);

  // A blob: document made by the ERP page is an ERP page.
  const [blob] = named(run, 'blob-loaded');
  assert.equal(blob.origin, erp);
  assert.match(blob.href, /^blob:https:\/\/erp\.quorin\.example\//);

  // The window keeps its own title whatever the page calls itself.
  assert.ok(named(run, 'title-changed').length);
  assert.match(run.windows, new RegExp(`_NET_WM_NAME\\(UTF8_STRING\\) = "${title}"`));
  assert.doesNotMatch(run.windows, /Title set by the page/);
  assert.equal(run.rc, 'running');
});
