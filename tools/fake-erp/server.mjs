// The fake ERP server for the end-to-end tests and the demo: one HTTPS server on every host of
// the sandbox (the certificate names them all), routed by the requested host.
//   node server.mjs --cert FILE --key FILE --work DIR [--scenario FILE] [--tour] [--port 443] [--host 127.0.0.1]
// --tour makes the demo's home page move on to its WhatsApp page by itself.
// ERP pages include /__scenario.js (the scenario file, or nothing); pages report results with
// POST /__report {name, ...}: each report is appended as one JSON line to DIR/reports.jsonl, and
// the report named "done" also creates DIR/done, which ends the sandbox. Every request that
// arrives is logged as one JSON line to DIR/requests.jsonl ({host, method, url, body}), so tests
// can tell which hosts received what (the report and command routes left out).
import { appendFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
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
const requests = join(values.work, 'requests.jsonl');
const quiet = new Set(['/__report', '/__harness.js', '/__scenario.js', '/__x11', '/__e2e/command', '/__e2e/commands']);

// Logs the request once its body has arrived, without taking the body from the handler. The test
// hooks (paths under /__) are not logged: their handlers read the body as a stream of their own,
// which an extra reader would starve.
function logRequest(req, host, path) {
  if (quiet.has(path) || path.startsWith('/__')) return;
  const entry = { host, method: req.method, url: req.url, at: Date.now() };
  if (req.method === 'GET' || req.method === 'HEAD') {
    appendFileSync(requests, JSON.stringify(entry) + '\n');
    return;
  }
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    // Bind tickets are credentials: only their size is kept.
    if (chunks.length && path === bindPath) entry.bodyBytes = Buffer.concat(chunks).length;
    else if (chunks.length) entry.body = Buffer.concat(chunks).toString('utf8');
    appendFileSync(requests, JSON.stringify(entry) + '\n');
  });
}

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

function handle(req, res) {
  const host = (req.headers.host || '').replace(/:443$/, '');
  const path = new URL(req.url, 'https://' + (host || erpHost)).pathname;
  logRequest(req, host, path);
  // What the pages reported so far, for a scenario that waits for a report of another page.
  if (path === '/__reports' && req.method === 'GET') {
    res.writeHead(200, { 'Content-Type': 'application/x-ndjson', 'Cache-Control': 'no-store', 'Access-Control-Allow-Origin': '*' });
    res.end(existsSync(reports) ? readFileSync(reports) : '');
    return;
  }
  // The URLs handed to the desktop's default handler so far (the sandbox's recorder writes them).
  if (path === '/__handoffs' && req.method === 'GET') {
    const file = join(values.work, 'handoffs.txt');
    const handed = existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store', 'Access-Control-Allow-Origin': '*' });
    res.end(JSON.stringify(handed));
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
}

const server = https.createServer({ cert: readFileSync(values.cert), key: readFileSync(values.key) }, handle);
// Plain http on port 80 as well, so a request in clear text that should never leave would be seen.
const clear = http.createServer((req, res) => {
  logRequest(req, (req.headers.host || '').replace(/:80$/, ''), new URL(req.url, 'http://x').pathname);
  res.writeHead(200, { 'Content-Type': 'text/plain' });
  res.end('clear text');
});
clear.on('error', () => {});  // no port 80 outside the sandbox: https alone
clear.listen(80, values.host);
server.listen(Number(values.port), values.host, () => {
  console.log(`listening ${server.address().port}`);
});
const stop = () => server.close(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
