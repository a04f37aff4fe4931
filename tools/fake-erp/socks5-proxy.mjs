// A SOCKS5 desktop proxy for the end-to-end tests, on a network where only it can resolve the
// sandbox's host names: CONNECT to port 443 of a host given by name is tunnelled to the sandbox's
// HTTPS server; an address the client resolved itself, any other port or command is refused.
// Each request is logged as one JSON line.
//   node socks5-proxy.mjs --log FILE [--port 1080] [--target 127.0.0.1]
import { appendFileSync } from 'node:fs';
import net from 'node:net';
import { parseArgs } from 'node:util';

const { values } = parseArgs({
  options: { log: { type: 'string' }, port: { type: 'string', default: '1080' }, target: { type: 'string', default: '127.0.0.1' } },
});

const reply = (code) => Buffer.from([5, code, 0, 1, 0, 0, 0, 0, 0, 0]);

// Reads exactly `n` bytes from the socket's buffered input, or null while they have not arrived.
function take(state, n) {
  if (state.buffer.length < n) return null;
  const out = state.buffer.subarray(0, n);
  state.buffer = state.buffer.subarray(n);
  return out;
}

// The request after the greeting: {cmd, atyp, host, port}, or null while incomplete.
function parseRequest(buffer) {
  if (buffer.length < 5) return null;
  const [, cmd, , atyp] = buffer;
  let host;
  let offset;
  if (atyp === 1) {
    if (buffer.length < 10) return null;
    host = [...buffer.subarray(4, 8)].join('.');
    offset = 8;
  } else if (atyp === 3) {
    const length = buffer[4];
    if (buffer.length < 5 + length + 2) return null;
    host = buffer.subarray(5, 5 + length).toString('latin1');
    offset = 5 + length;
  } else if (atyp === 4) {
    if (buffer.length < 22) return null;
    host = buffer.subarray(4, 20).toString('hex');
    offset = 20;
  } else {
    return { cmd, atyp, host: '', port: 0, size: buffer.length };
  }
  return { cmd, atyp, host, port: buffer.readUInt16BE(offset), size: offset + 2 };
}

const server = net.createServer((client) => {
  const state = { buffer: Buffer.alloc(0), stage: 'greeting' };
  client.on('error', () => client.destroy());
  client.on('data', function onData(chunk) {
    state.buffer = Buffer.concat([state.buffer, chunk]);
    if (state.stage === 'greeting') {
      const head = state.buffer.length >= 2 ? state.buffer[1] : -1;
      if (head < 0 || !take(state, 2 + head)) return;
      client.write(Buffer.from([5, 0]));  // no authentication
      state.stage = 'request';
    }
    if (state.stage !== 'request') return;
    const request = parseRequest(state.buffer);
    if (!request) return;
    take(state, request.size);
    state.stage = 'tunnel';
    client.off('data', onData);
    const kind = { 1: 'ipv4', 3: 'name', 4: 'ipv6' }[request.atyp] ?? 'unknown';
    appendFileSync(values.log, JSON.stringify({ method: 'SOCKS5', command: request.cmd, kind, host: request.host, port: request.port }) + '\n');
    if (request.cmd !== 1 || kind !== 'name' || request.port !== 443) {
      client.end(reply(2));  // not allowed
      return;
    }
    const upstream = net.connect(443, values.target, () => {
      client.write(reply(0));
      if (state.buffer.length) upstream.write(state.buffer);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
  });
});
server.listen(Number(values.port), '127.0.0.1', () => console.log('listening'));
