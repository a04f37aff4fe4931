// The ERP server's bind endpoint, for tests: POST /api/whatsapp/native/bind.
//
// The request must have the exact form the client sends: method POST, Content-Type
// application/json, no Cookie or Authorization header, and the body exactly
// {"ticket":"<64 lower-case hex>"} with no white space. Anything else answers 400, so a 2xx
// answer also proves the request was well formed.
//
// What it answers is chosen by the ticket. Any ordinary ticket gets
//   200 {"profile": <the ticket's first 32 characters>, "leaseMs": 60000}
// The tickets below ("0" x 56 followed by the eight characters shown) select other answers;
// `specialTickets` holds the same table for importers.
//   00000302  302 Found, Location: /login (must not be followed)
//   00000401  401 Unauthorized, JSON error body
//   00000403  403 Forbidden
//   00000500  500 Internal Server Error
//   0000a001  200, body not JSON (an HTML page)
//   0000a002  200, body a JSON array
//   0000a003  200, empty body
//   0000a004  200, a valid answer padded with spaces to 65536 bytes (the client's limit)
//   0000a005  the same padded to 65537 bytes
//   0000b001  profile missing
//   0000b002  profile with an upper-case letter
//   0000b003  profile of 31 characters
//   0000b004  profile of 33 characters
//   0000b005  profile a number
//   0000b006  profile and leaseMs both malformed (the profile check comes first)
//   0000c001  leaseMs missing
//   0000c002  leaseMs 29999
//   0000c003  leaseMs 120001
//   0000c004  leaseMs 60000.5
//   0000c005  leaseMs 6e4
//   0000c006  leaseMs -1
//   0000c007  leaseMs "60000" (a string)
//   0000c008  leaseMs 60000.0
//   0000c101  leaseMs 30000 (shortest accepted)
//   0000c102  leaseMs 120000 (longest accepted), with extra members that must be ignored
//   0000d001  slow head: nothing for 10 s, then a valid answer
//   0000d002  slow body: head and the first bytes at once, the rest after 10 s
export const bindPath = '/api/whatsapp/native/bind';

const special = (code) => '0'.repeat(56) + code;
const profileOf = (ticket) => ticket.slice(0, 32);
const slowMs = 10_000;

export const specialTickets = {
  redirect: special('00000302'),
  unauthorized: special('00000401'),
  forbidden: special('00000403'),
  serverError: special('00000500'),
  notJson: special('0000a001'),
  array: special('0000a002'),
  emptyBody: special('0000a003'),
  atBodyLimit: special('0000a004'),
  overBodyLimit: special('0000a005'),
  profileMissing: special('0000b001'),
  profileUpperCase: special('0000b002'),
  profileShort: special('0000b003'),
  profileLong: special('0000b004'),
  profileNumber: special('0000b005'),
  bothMalformed: special('0000b006'),
  leaseMissing: special('0000c001'),
  leaseTooShort: special('0000c002'),
  leaseTooLong: special('0000c003'),
  leaseFraction: special('0000c004'),
  leaseExponent: special('0000c005'),
  leaseNegative: special('0000c006'),
  leaseString: special('0000c007'),
  leasePointZero: special('0000c008'),
  leaseShortest: special('0000c101'),
  leaseLongest: special('0000c102'),
  slowHead: special('0000d001'),
  slowBody: special('0000d002'),
};

const goodProfile = 'a'.repeat(32);
const padded = (size) => `{"profile":"${goodProfile}","leaseMs":60000}`.padEnd(size, ' ');
// Raw bodies: number tokens such as 6e4 must reach the client as written.
const bodies = {
  [specialTickets.notJson]: '<!doctype html><title>Login</title>',
  [specialTickets.array]: '[]',
  [specialTickets.emptyBody]: '',
  [specialTickets.atBodyLimit]: padded(65536),
  [specialTickets.overBodyLimit]: padded(65537),
  [specialTickets.profileMissing]: '{"leaseMs":60000}',
  [specialTickets.profileUpperCase]: `{"profile":"${'a'.repeat(31)}A","leaseMs":60000}`,
  [specialTickets.profileShort]: `{"profile":"${'a'.repeat(31)}","leaseMs":60000}`,
  [specialTickets.profileLong]: `{"profile":"${'a'.repeat(33)}","leaseMs":60000}`,
  [specialTickets.profileNumber]: '{"profile":12345678901234567890123456789012,"leaseMs":60000}',
  [specialTickets.bothMalformed]: '{"profile":"nope","leaseMs":"soon"}',
  [specialTickets.leaseMissing]: `{"profile":"${goodProfile}"}`,
  [specialTickets.leaseTooShort]: `{"profile":"${goodProfile}","leaseMs":29999}`,
  [specialTickets.leaseTooLong]: `{"profile":"${goodProfile}","leaseMs":120001}`,
  [specialTickets.leaseFraction]: `{"profile":"${goodProfile}","leaseMs":60000.5}`,
  [specialTickets.leaseExponent]: `{"profile":"${goodProfile}","leaseMs":6e4}`,
  [specialTickets.leaseNegative]: `{"profile":"${goodProfile}","leaseMs":-1}`,
  [specialTickets.leaseString]: `{"profile":"${goodProfile}","leaseMs":"60000"}`,
  [specialTickets.leasePointZero]: `{"profile":"${goodProfile}","leaseMs":60000.0}`,
  [specialTickets.leaseShortest]: `{"profile":"${goodProfile}","leaseMs":30000}`,
  [specialTickets.leaseLongest]: `{ "leaseMs" : 120000, "profile" : "${goodProfile}", "note": {"x": [1, 2.5]} }`,
};

function send(res, status, body, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', ...headers });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > 4096) {
        reject(new Error('too large'));
        req.destroy();
      } else {
        chunks.push(chunk);
      }
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

// Delays `fn` unless the client goes away first, so a server can close promptly.
function later(req, res, fn) {
  const timer = setTimeout(fn, slowMs);
  res.on('close', () => clearTimeout(timer));
  req.on('close', () => {
    if (!res.writableEnded) clearTimeout(timer);
  });
}

export async function handleBind(req, res) {
  if (req.method !== 'POST') return send(res, 405, '{"error":"method"}', { Allow: 'POST' });
  const type = (req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json') return send(res, 415, '{"error":"content-type"}');
  if (req.headers.cookie !== undefined || req.headers.authorization !== undefined)
    return send(res, 400, '{"error":"credentials"}');

  let text;
  try {
    text = await readBody(req);
  } catch {
    return send(res, 413, '{"error":"size"}');
  }
  let ticket;
  try {
    ticket = JSON.parse(text).ticket;
  } catch {
    return send(res, 400, '{"error":"json"}');
  }
  if (typeof ticket !== 'string' || !/^[0-9a-f]{64}$/.test(ticket) || text !== JSON.stringify({ ticket }))
    return send(res, 400, '{"error":"form"}');

  const valid = JSON.stringify({ profile: profileOf(ticket), leaseMs: 60000 });
  switch (ticket) {
    case specialTickets.redirect:
      return send(res, 302, '{}', { Location: '/login' });
    case specialTickets.unauthorized:
      return send(res, 401, '{"error":"ticket"}');
    case specialTickets.forbidden:
      return send(res, 403, '{"error":"ticket"}');
    case specialTickets.serverError:
      return send(res, 500, '{"error":"internal"}');
    case specialTickets.notJson:
      return send(res, 200, bodies[ticket], { 'Content-Type': 'text/html' });
    case specialTickets.slowHead:
      return later(req, res, () => send(res, 200, valid));
    case specialTickets.slowBody:
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(valid) });
      res.write(valid.slice(0, 5));
      return later(req, res, () => res.end(valid.slice(5)));
    default:
      return send(res, 200, ticket in bodies ? bodies[ticket] : valid);
  }
}
