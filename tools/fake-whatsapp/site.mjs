// A stand-in for WhatsApp Web: one page that loads, enough for the pane's view to show something,
// and WhatsApp-like chat screens at /chat/NAME, each built by chats/NAME.mjs from the same fixture
// builders as the page-script tests (tests/fixtures/whatsapp/, also served to pages under
// /__fixtures/whatsapp/ for scripts that build content in the page), and the chats' media under
// /__media/ (media.mjs).
import { readFile } from 'node:fs/promises';

import { handleDownload } from '../fake-erp/download-route.mjs';
import { handleMedia } from './media.mjs';

export const whatsappHost = 'web.whatsapp.com';

// The status text whose assist result {"status":"<text>"} is `size` bytes long.
export const resultStatusBody = `
  const unit = 'quorin assist round trip 0123456789 ';
  const length = size - 13;
  return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);`;

// Test hooks of the stand-in. On every load it reports what this profile's storage held
// ("whatsapp-storage", with the type of the ERP pages' call function here) and then stores a value of its own in localStorage and a persistent
// cookie, so tests can tell profiles apart. Commands posted by a test page to /__e2e/command
// reach every open stand-in page through /__e2e/commands:
//   {do: "link"}        clicks a link to another site, reports "whatsapp-link" with the location later
//   {do: "open"}        puts a button at (300, 400) that calls window.open and reports
//                       "whatsapp-open" with what it returned
//   {do: "navigate", path} loads another page of the stand-in (a chat: /chat/NAME)
//   {do: "probe", name} reports "whatsapp-probe" with {probe: name, label, value: window.__probes[name]()},
//                       for chat pages that define probes
//   {do: "spin", ms}    keeps the page's process busy for `ms` (the ERP side's /__web-process
//                       hook tells the processes apart by that)
//   {do: "measure", selector} reports "whatsapp-measure" with the element's box, its text, whether
//                       it has the keyboard focus and the page's CSS width (innerWidth)
//   {do: "result", size} makes the logout status a string that gives an assist result text
//                       of exactly `size` bytes ({"status":"..."}), reports "whatsapp-result"
//   {do: "hold", name}  takes the global `name` for the page itself (a non-configurable member of
//                       window), reports "whatsapp-hold" with whether it could
const testHooks = `
(() => {
  const report = (name, data) => fetch('/__report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, ...data, href: location.href }) }).catch(() => {});
  const cookie = (document.cookie.match(/(?:^|; )quorin-e2e=([^;]*)/) || [])[1] || null;
  const stored = localStorage.getItem('quorin-e2e');
  report('whatsapp-storage', { stored, cookie, ipc: typeof window.__QUORIN_IPC__ });
  const mine = stored || Math.random().toString(36).slice(2, 10);
  localStorage.setItem('quorin-e2e', mine);
  document.cookie = 'quorin-e2e=' + (cookie || mine) + '; max-age=86400; path=/; secure';
  const commands = {
    link() {
      const a = document.createElement('a');
      a.href = 'https://other.example/from-whatsapp';
      a.textContent = 'elsewhere';
      a.addEventListener('click', (e) => e.stopPropagation());  // not a user's click
      document.body.append(a);
      a.click();
      setTimeout(() => report('whatsapp-link', { location: location.href }), 1500);
    },
    open() {
      // A button at (300, 400) of the page, so the request comes from a real click.
      const button = document.createElement('button');
      button.textContent = 'open';
      button.style.cssText = 'position: fixed; left: 300px; top: 400px; width: 120px; height: 40px';
      button.addEventListener('click', (e) => {
        e.stopPropagation();
        let returned;
        try {
          const opened = window.open('https://other.example/popup', '_blank');
          returned = opened === null ? null : typeof opened;
        } catch (error) {
          returned = 'threw ' + error;
        }
        report('whatsapp-open', { returned });
      });
      document.body.append(button);
    },
    navigate({ path }) {
      location.href = path;
    },
    probe({ name, label }) {
      const probe = window.__probes && window.__probes[name];
      report('whatsapp-probe', { probe: name, label, value: probe ? probe() : null });
    },
    spin({ ms }) {
      const end = Date.now() + ms;
      while (Date.now() < end);
    },
    measure({ selector }) {
      const element = document.querySelector(selector);
      const r = element?.getBoundingClientRect();
      report('whatsapp-measure', { selector, innerWidth, text: element?.textContent ?? null,
                                   focused: !!element && element === document.activeElement && document.hasFocus(),
                                   box: r ? { x: r.x, y: r.y, width: r.width, height: r.height } : null });
    },
    result({ size }) {
      // Plain ASCII, so characters and bytes agree; the same text the benchmark parses.
      window.__velmarLogoutStatus = resultStatus(size);
      report('whatsapp-result', { size });
    },
    hold({ name }) {
      let held = true;
      try {
        Object.defineProperty(window, name, { value: 'taken', configurable: false });
      } catch (error) {
        held = false;
      }
      report('whatsapp-hold', { global: name, held });
    },
  };
  new EventSource('/__e2e/commands').onmessage = (e) => {
    const command = JSON.parse(e.data);
    commands[command.do]?.(command);
  };
})();
function resultStatus(size) { ${resultStatusBody} }
`;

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
</script><script>${testHooks}</script></body></html>`;

const listeners = new Set();

function testRoute(req, res, path) {
  if (path === '/__e2e/commands') {
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
    res.write(': open\n\n');
    listeners.add(res);
    res.on('close', () => listeners.delete(res));
    return true;
  }
  if (path === '/__e2e/command') {
    const cors = { 'Access-Control-Allow-Origin': '*' };
    if (req.method !== 'POST') {
      res.writeHead(204, cors);
      res.end();
      return true;
    }
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      for (const listener of listeners) listener.write(`data: ${body.replace(/\n/g, ' ')}\n\n`);
      res.writeHead(200, { 'Content-Type': 'application/json', ...cors });
      res.end(JSON.stringify({ listeners: listeners.size }));
    });
    return true;
  }
  return false;
}

const fixturesDir = new URL('../../tests/fixtures/whatsapp/', import.meta.url);
const NAME = /^[a-z0-9][a-z0-9-]*$/;

function notFound(res) {
  res.writeHead(404, { 'Content-Type': 'text/plain' });
  res.end('not found');
}

// A chat screen: chats/NAME.mjs exports page(url) giving the whole HTML page (sync or async); the
// test hooks are added before </body>, so scenarios can report from and command every chat.
async function chatRoute(res, name, url) {
  let module;
  try {
    module = await import(new URL(`./chats/${name}.mjs`, import.meta.url));
  } catch {
    return notFound(res);
  }
  const html = await module.page(url);
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(html.replace('</body>', `<script>${testHooks}</script></body>`));
}

export async function handleWhatsapp(req, res) {
  const url = new URL(req.url, 'https://' + whatsappHost);
  const path = url.pathname;
  if (testRoute(req, res, path)) return;
  if (path === '/__download') return handleDownload(req, res, url);
  if (path.startsWith('/__media/') && (await handleMedia(req, res, path))) return;
  if (path === '/' || path === '/index.html') {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page);
    return;
  }
  const chat = /^\/chat\/([^/]+)$/.exec(path);
  if (chat && NAME.test(chat[1])) return chatRoute(res, chat[1], url);
  const fixture = /^\/__fixtures\/whatsapp\/([^/]+)\.mjs$/.exec(path);
  if (fixture && NAME.test(fixture[1])) {
    try {
      const text = await readFile(new URL(`${fixture[1]}.mjs`, fixturesDir), 'utf8');
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
      res.end(text);
    } catch {
      notFound(res);
    }
    return;
  }
  notFound(res);
}
