// A stand-in for WhatsApp Web: one page that loads, enough for the pane's view to show something.
export const whatsappHost = 'web.whatsapp.com';

const page = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>WhatsApp</title>
<style>
  body { margin: 0; font: 15px sans-serif; background: #efeae2; color: #111b21; }
  header { background: #00a884; color: #fff; padding: 14px 18px; font-weight: bold; }
  #app { display: flex; height: calc(100vh - 48px); }
  #side { width: 34%; background: #fff; border-right: 1px solid #d1d7db; }
  .chat { padding: 12px 16px; border-bottom: 1px solid #f0f2f5; }
  #main { flex: 1; padding: 16px; }
  .msg { background: #fff; border-radius: 8px; padding: 8px 12px; margin: 8px 0; max-width: 60%; }
  .msg.out { background: #d9fdd3; margin-left: auto; }
</style></head>
<body><header>WhatsApp (test stand-in)</header>
<div id="app"><div id="side">
  <div class="chat">Acme Trading Ltd.</div><div class="chat">Li Wei</div><div class="chat">Global Parts GmbH</div>
</div><div id="main">
  <div class="msg">Hello, could you send the latest price list?</div>
  <div class="msg out">Sure, attached is our quotation for 500 units.</div>
</div></div>
<script>
  // Lets the tests see which view a click reached.
  addEventListener('click', (e) => fetch('/__report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'whatsapp-click', x: e.clientX, y: e.clientY }) }).catch(() => {}));
</script></body></html>`;

export function handleWhatsapp(req, res) {
  const path = new URL(req.url, 'https://' + whatsappHost).pathname;
  if (path === '/' || path === '/index.html') {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page);
    return;
  }
  res.writeHead(404, { 'Content-Type': 'text/plain' });
  res.end('not found');
}
