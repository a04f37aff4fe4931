// The fake ERP server for the end-to-end tests and the demo: one HTTPS server on every host of
// the sandbox (the certificate names them all), routed by the requested host.
//   node server.mjs --cert FILE --key FILE --work DIR [--scenario FILE] [--tour] [--port 443] [--host 127.0.0.1]
// --tour makes the demo's home page move on to its WhatsApp page by itself.
// ERP pages include /__scenario.js (the scenario file, or nothing); pages report results with
// POST /__report {name, ...}: each report is appended as one JSON line to DIR/reports.jsonl, and
// the report named "done" also creates DIR/done, which ends the sandbox.
import { appendFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { handleWhatsapp, whatsappHost } from '../fake-whatsapp/site.mjs';
import { erpHost, otherHost, handleErp } from './site.mjs';

const { values } = parseArgs({
  options: {
    cert: { type: 'string' },
    key: { type: 'string' },
    work: { type: 'string' },
    scenario: { type: 'string' },
    tour: { type: 'boolean', default: false },
    port: { type: 'string', default: '443' },
    host: { type: 'string', default: '127.0.0.1' },
  },
});
if (!values.cert || !values.key || !values.work) {
  console.error('usage: server.mjs --cert FILE --key FILE --work DIR [--scenario FILE] [--port N] [--host ADDR]');
  process.exit(2);
}

// The bind endpoint lives in its own module; without it the route answers 404.
let handleBind = null;
let bindPath = '/api/whatsapp/native/bind';
if (existsSync(new URL('./bind-endpoint.mjs', import.meta.url))) {
  ({ handleBind, bindPath } = await import('./bind-endpoint.mjs'));
}

const scenario = values.scenario ? readFileSync(values.scenario, 'utf8') : '';
const reports = join(values.work, 'reports.jsonl');

function record(req, res) {
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (chunk) => (body += chunk));
  req.on('end', () => {
    let report;
    try {
      report = JSON.parse(body);
    } catch {
      report = { name: 'unparsable-report', body };
    }
    report.host = req.headers.host;
    report.at = Date.now();
    appendFileSync(reports, JSON.stringify(report) + '\n');
    if (report.name === 'done') writeFileSync(join(values.work, 'done'), '');
    res.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
    res.end();
  });
}

const server = https.createServer({ cert: readFileSync(values.cert), key: readFileSync(values.key) }, (req, res) => {
  const host = (req.headers.host || '').replace(/:443$/, '');
  const path = new URL(req.url, 'https://' + (host || erpHost)).pathname;
  // What the pages reported so far, for a scenario that waits for a report of another page.
  if (path === '/__reports' && req.method === 'GET') {
    res.writeHead(200, { 'Content-Type': 'application/x-ndjson', 'Cache-Control': 'no-store' });
    res.end(existsSync(reports) ? readFileSync(reports) : '');
    return;
  }
  if (path === '/__report') {
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        'Access-Control-Allow-Origin': '*',
        'Access-Control-Allow-Methods': 'POST',
        'Access-Control-Allow-Headers': 'Content-Type',
      });
      res.end();
      return;
    }
    record(req, res);
    return;
  }
  if (host === whatsappHost) return handleWhatsapp(req, res);
  if (host === erpHost && path === bindPath) {
    if (handleBind) return handleBind(req, res);
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end('{"error":"not found"}');
    return;
  }
  if (host === erpHost || host === otherHost) return handleErp(req, res, { host, path, scenario, tour: values.tour, work: values.work });
  res.writeHead(421, { 'Content-Type': 'text/plain' });
  res.end('unknown host');
});

server.listen(Number(values.port), values.host, () => {
  console.log(`listening ${server.address().port}`);
});
const stop = () => server.close(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
