// A desktop proxy for the end-to-end tests: answers CONNECT for port 443 of any host by tunnelling
// to the sandbox's HTTPS server, logs each tunnel as one JSON line, and refuses everything else.
//   node connect-proxy.mjs --log FILE [--port 3128] [--target 127.0.0.1]
import { appendFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { parseArgs } from 'node:util';

const { values } = parseArgs({
  options: { log: { type: 'string' }, port: { type: 'string', default: '3128' }, target: { type: 'string', default: '127.0.0.1' } },
});

const proxy = http.createServer((req, res) => {
  // Plain proxied requests (http://…) are not offered on this network.
  appendFileSync(values.log, JSON.stringify({ method: req.method, url: req.url }) + '\n');
  res.writeHead(502);
  res.end();
});
proxy.on('connect', (req, client, head) => {
  const [host, port] = req.url.split(':');
  appendFileSync(values.log, JSON.stringify({ method: 'CONNECT', host, port: Number(port) }) + '\n');
  if (port !== '443') {
    client.end('HTTP/1.1 403 Forbidden\r\n\r\n');
    return;
  }
  const upstream = net.connect(443, values.target, () => {
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  upstream.on('error', () => client.destroy());
  client.on('error', () => upstream.destroy());
});
proxy.listen(Number(values.port), '127.0.0.1', () => console.log('listening'));
