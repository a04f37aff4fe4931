// Serves only the bind endpoint over HTTPS, for the native tests.
//   node bind-server.mjs --cert server.pem --key server-key.pem [--port 0] [--host 127.0.0.1]
//                        [--tls TLSv1.1]   (speak only that TLS version)
// Prints "listening <port>" on stdout once ready (port 0 picks a free one) and runs until it
// receives SIGTERM or SIGINT, or its standard input closes.
import { readFileSync } from 'node:fs';
import https from 'node:https';
import { parseArgs } from 'node:util';

import { bindPath, handleBind } from './bind-endpoint.mjs';

const { values } = parseArgs({
  options: {
    cert: { type: 'string' },
    key: { type: 'string' },
    port: { type: 'string', default: '0' },
    host: { type: 'string', default: '127.0.0.1' },
    tls: { type: 'string' },
  },
});
if (!values.cert || !values.key) {
  console.error('usage: bind-server.mjs --cert FILE --key FILE [--port N] [--host ADDR]');
  process.exit(2);
}

// An old version needs the old ciphers too.
const only = values.tls ? { minVersion: values.tls, maxVersion: values.tls, ciphers: 'DEFAULT:@SECLEVEL=0' } : {};
const server = https.createServer({ cert: readFileSync(values.cert), key: readFileSync(values.key), ...only }, (req, res) => {
  const path = new URL(req.url, 'https://localhost').pathname;
  if (path !== bindPath) {
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end('{"error":"not found"}');
    return;
  }
  handleBind(req, res).catch(() => {
    if (!res.headersSent) res.writeHead(500);
    res.end();
  });
});

const stop = () => {
  server.close();
  server.closeAllConnections();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
process.stdin.on('end', stop);
process.stdin.resume();

server.listen(Number(values.port), values.host, () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
