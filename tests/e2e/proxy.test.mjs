// The bind request takes the same proxy as the web views.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('behind a proxy-only network the page loads and the bind goes through the proxy', { timeout: 180_000 }, async () => {
  const run = await runScenario('proxy', { timeout: 60, proxyOnly: true });
  const [report] = named(run, 'proxied-bind');
  assert.ok(report, `${JSON.stringify(run.reports)}\n${run.log}`);
  assert.deepEqual(report.bound, { ok: true, value: null });
  // The bind itself arrived (through the tunnel: the server saw its body), and nothing went
  // around the proxy: every tunnel was a CONNECT to port 443.
  const binds = run.requests.filter((r) => r.url === '/api/whatsapp/native/bind');
  assert.equal(binds.length, 1);
  assert.deepEqual([...new Set(run.proxied.map((p) => `${p.method} ${p.host}:${p.port}`))], ['CONNECT erp.quorin.example:443']);
});

test('where only a SOCKS5 proxy resolves the hosts, the page loads and the bind goes through it', { timeout: 180_000 }, async () => {
  const run = await runScenario('proxy-socks', { timeout: 60, socksOnly: true, scenario: 'proxy' });
  const [report] = named(run, 'proxied-bind');
  assert.ok(report, `${JSON.stringify(run.reports)}\n${run.log}`);
  assert.deepEqual(report.bound, { ok: true, value: null });
  assert.equal(run.requests.filter((r) => r.url === '/api/whatsapp/native/bind').length, 1);
  // Every connection named its host for the proxy to resolve.
  assert.deepEqual([...new Set(run.proxied.map((p) => `${p.kind} ${p.host}:${p.port}`))], ['name erp.quorin.example:443']);
});
