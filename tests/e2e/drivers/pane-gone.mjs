// The error page replaced the WhatsApp page: the pane is released, so no stand-in WhatsApp page
// is open any more (none listens for commands).
import { readFileSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { join } from 'node:path';

import { outage } from './erp-outage.mjs';

const work = process.argv[2];
const ca = readFileSync(join(work, 'etc/ca-certificates.crt'));
const listeners = () => new Promise((resolve) => {
  const req = https.request('https://web.whatsapp.com/__e2e/command', { method: 'POST', ca }, (res) => {
    let body = '';
    res.on('data', (d) => (body += d));
    res.on('end', () => resolve(JSON.parse(body).listeners));
  });
  req.on('error', () => resolve(null));
  req.end('{"do":"none"}');
});

await outage(async ({ note }) => {
  let open = await listeners();
  for (let i = 0; i < 100 && open !== 0; i += 1) {
    await new Promise((r) => setTimeout(r, 100));
    open = await listeners();
  }
  note('pane', { listeners: open });
  writeFileSync(join(work, 'done'), '');
});
