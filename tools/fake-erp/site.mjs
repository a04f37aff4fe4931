// Pages of the fake ERP origin and of one unrelated host, for the end-to-end tests and the demo.
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { handleDownload } from './download-route.mjs';
import { webProcessHook } from './web-processes.mjs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { toneRoute } from './tone.mjs';

export const erpHost = 'erp.quorin.example';
export const otherHost = 'other.example';
const erpOrigin = 'https://' + erpHost;

// Loaded by every page of both hosts: reporting to the server and a step counter that survives
// navigations of the tab.
const harness = `
window.qt = (() => {
  const reportUrl = location.protocol === 'blob:' ? '${erpOrigin}/__report' : '/__report';
  const report = (name, data = {}) =>
    fetch(reportUrl, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                       body: JSON.stringify({ name, ...data, href: location.href }) }).catch(() => {});
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // Resolves with the first truthy value of \`test()\` (polled), or null after \`ms\`. A test that
  // throws (a request cut off by a navigation of the page, say) counts as not yet.
  const until = async (test, { ms = 30000, every = 100 } = {}) => {
    for (const end = Date.now() + ms; ; await sleep(every)) {
      const value = await Promise.resolve().then(test).catch(() => null);
      if (value) return value;
      if (Date.now() >= end) return null;
    }
  };
  // The reports of this name that any page of the run has made so far.
  const reports = async (name) => (await (await fetch('${erpOrigin}/__reports', { cache: 'no-store' })).text())
    .split('\\n').filter(Boolean).map((line) => JSON.parse(line)).filter((r) => r.name === name);
  // The URLs handed to the desktop's default handler so far.
  const handoffs = async () => (await fetch('${erpOrigin}/__handoffs', { cache: 'no-store' })).json();
  // Resolves once \`count\` reports of this name have been made (null after \`ms\`).
  const reported = (name, count = 1, ms) => until(async () => {
    const seen = await reports(name);
    return seen.length >= count ? seen : null;
  }, { ms });
  const step = (value) => {
    if (value === undefined) return sessionStorage.getItem('qt-step') || '';
    sessionStorage.setItem('qt-step', value);
  };
  // Settles with the value or the rejection, whichever the call gives.
  const settle = (promise) => Promise.resolve(promise).then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, type: typeof error, error: typeof error === 'string' ? error : String(error) }));
  const documentId = Math.random().toString(36).slice(2);
  // Resolves true at the next quorin-whatsapp-load with detail true, false after \`ms\`.
  const nextLoad = (ms = 30000) => new Promise((resolve) => {
    const on = (e) => { if (e.detail === true) { removeEventListener('quorin-whatsapp-load', on); resolve(true); } };
    addEventListener('quorin-whatsapp-load', on);
    setTimeout(() => { removeEventListener('quorin-whatsapp-load', on); resolve(false); }, ms);
  });
  // Commands the open WhatsApp stand-in pages (tools/fake-whatsapp/site.mjs lists them).
  const whatsapp = (command) => fetch('https://web.whatsapp.com/__e2e/command',
    { method: 'POST', body: JSON.stringify(command) }).then((r) => r.json());
  // On /whatsapp: binds a ticket, shows the pane at \`rect\` and loads the stand-in's /chat/NAME in
  // it. {ok: true} once the chat has loaded and the pane is shown, else {ok: false, what}.
  const openChat = async (name, rect = { x: 0, y: 48, width: 1000, height: 640 }) => {
    const native = window.__QUORIN_WHATSAPP_NATIVE__;
    const bound = await settle(native.bind('0123456789abcdef'.repeat(4)));
    if (!bound.ok) return { ok: false, what: 'bind', bound };
    let loaded = nextLoad();
    await settle(native.layout({ action: 'show', ...rect }));
    if (!(await loaded)) return { ok: false, what: 'load' };
    loaded = nextLoad();
    // The stand-in listens for commands only once its page has run: until then none arrives.
    for (let tries = 0; tries < 50; ++tries) {
      const sent = await whatsapp({ do: 'navigate', path: '/chat/' + name }).catch(() => ({}));
      if (sent.listeners > 0) break;
      await sleep(200);
    }
    if (!(await loaded)) return { ok: false, what: 'chat load' };
    const shown = await settle(native.layout({ action: 'show', ...rect }));
    return shown.ok && shown.value === true ? { ok: true } : { ok: false, what: 'show', shown };
  };
  // Test hook of the ERP host (see x11 below): clicks, keys, typing and pixels on the display.
  const x11 = async (request) => (await fetch('/__x11', { method: 'POST', body: JSON.stringify(request) })).json();
  // Where this page sits on the screen: a real click at the screen point \`probeAt\`, which must fall
  // on this page outside any pane, tells the offset (screen = page + offset); null when no click
  // arrives (a loaded machine can be slow to deliver it, hence the tries).
  const screenOffset = async (probeAt, { tries = 3, wait = 8000 } = {}) => {
    let clicked = null;
    const listener = (e) => clicked?.({ x: e.clientX, y: e.clientY });
    addEventListener('click', listener);
    let seen = null;
    for (let attempt = 0; attempt < tries && !seen; attempt += 1) {
      const calibrated = new Promise((resolve) => (clicked = resolve));
      await x11({ click: probeAt });
      seen = await Promise.race([calibrated, sleep(wait).then(() => null)]);
    }
    removeEventListener('click', listener);
    return seen ? [probeAt[0] - seen.x, probeAt[1] - seen.y] : null;
  };
  // For the benchmarks run by turns with the floor program (bench/assist/floor.cpp), which has the
  // page-call module but not the bridge: 'floor' on its start page, 'product' on /whatsapp (the
  // product's start page is sent there once), null where the scenario has nothing to do.
  const benchProgram = () => {
    if (window.__QUORIN_IPC__ && !window.__QUORIN_WHATSAPP_NATIVE__) return location.pathname === '/' ? 'floor' : null;
    if (location.pathname === '/' && step() === '') {
      step('bench');
      location.href = '/whatsapp';
      return null;
    }
    return location.pathname === '/whatsapp' && step() === 'bench' ? 'product' : null;
  };
  return { report, sleep, until, reports, reported, handoffs, step, settle, documentId, nextLoad, whatsapp, openChat, x11, screenOffset, benchProgram };
})();
`;

const style = `
  body { margin: 0; font: 14px/1.5 "Noto Sans CJK SC", "Noto Sans", sans-serif; color: #1f2328; background: #f6f8fa; }
  header { background: #0b3d91; color: #fff; padding: 12px 20px; display: flex; gap: 24px; align-items: center; }
  header b { font-size: 16px; } header a { color: #cfe0ff; text-decoration: none; }
  main { padding: 20px; } .card { background: #fff; border: 1px solid #d0d7de; border-radius: 8px; padding: 16px; margin-bottom: 16px; }
  table { border-collapse: collapse; width: 100%; } td, th { border-bottom: 1px solid #eaeef2; padding: 6px 8px; text-align: left; }
  #pane { position: relative; height: 420px; border: 2px dashed #8c959f; border-radius: 8px; display: flex; align-items: center; justify-content: center; color: #57606a; }
  #cover, #cover2 { position: absolute; right: 16px; bottom: 16px; width: 240px; height: 40px; background: #fff8c5; border: 1px solid #d4a72c; border-radius: 6px; display: flex; align-items: center; justify-content: center; color: #7d4e00; }
  #cover2 { left: 16px; right: auto; width: 300px; background: #ddf4ff; border-color: #54aeff; color: #0a3069; }
  code { background: #eaeef2; padding: 1px 4px; border-radius: 4px; }
`;

const nav = `<header><b>Quorin ERP</b><a href="/">首页</a><a href="/login">登录</a><a href="/whatsapp">WhatsApp</a>
<a href="/change-password">修改密码</a></header>`;

const bodies = {
  '/': `<main><div class="card"><h2>今日概览</h2><table>
    <tr><th>订单</th><th>客户</th><th>金额</th><th>状态</th></tr>
    <tr><td>SO-2024-0815</td><td>Acme Trading Ltd.</td><td>USD 12,400</td><td>待发货</td></tr>
    <tr><td>SO-2024-0816</td><td>Global Parts GmbH</td><td>EUR 8,950</td><td>已报价</td></tr>
    <tr><td>SO-2024-0817</td><td>Li Wei</td><td>CNY 56,000</td><td>生产中</td></tr></table></div>
    <div class="card">桌面客户端版本：<code id="version">—</code></div></main>`,
  '/login': `<main><div class="card"><h2>登录</h2><p>邮箱 <input id="email" type="email"></p>
    <p>密码 <input id="password" type="password"></p><p><button id="save-login" type="button">保存账号</button></p>
    <p>已保存的账号：<span id="saved-status">—</span></p><ul id="saved"></ul></div></main>`,
  '/change-password': `<main><div class="card"><h2>修改密码</h2><p>新密码 <input type="password"></p></div></main>`,
  '/whatsapp': `<main><div class="card"><h2>WhatsApp</h2><div id="pane">WhatsApp 窗格
    <div id="cover">ERP 页面透过窗格上的洞可见</div><div id="cover2">客户：Acme Trading Ltd. · SO-2024-0815</div></div>
    <p>状态：<span id="pane-status">—</span></p></div></main>`,
};

// Fills the demo pages from the bridge, so a screenshot shows what the page sees.
const demo = `
addEventListener('DOMContentLoaded', async () => {
  const v = document.getElementById('version');
  if (v) v.textContent = typeof window.__QUORIN_DESKTOP_VERSION__ === 'string' ? window.__QUORIN_DESKTOP_VERSION__ : '不在桌面客户端中';
  // The login page's saved accounts: pick one to fill the form, save the form, remove one.
  const saved = document.getElementById('saved');
  const logins = window.__QUORIN_SAVED_LOGINS__;
  if (saved && logins) {
    const email = document.getElementById('email');
    const password = document.getElementById('password');
    const savedStatus = document.getElementById('saved-status');
    const fail = (e) => (savedStatus.textContent = String(e));
    const render = () => logins.list().then((list) => {
      savedStatus.textContent = list.length ? '' : '无';
      saved.replaceChildren(...list.map((address) => {
        const pick = document.createElement('a');
        pick.href = '#';
        pick.textContent = address;
        pick.onclick = (e) => {
          e.preventDefault();
          email.value = address;
          logins.read(address).then((p) => (password.value = p ?? ''), fail);
        };
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.textContent = '删除';
        remove.onclick = () => logins.remove(address).then(render, fail);
        const item = document.createElement('li');
        item.append(pick, ' ', remove);
        return item;
      }));
    }, fail);
    document.getElementById('save-login').onclick = () => logins.write(email.value, password.value).then(render, fail);
    render();
  }
  // The WhatsApp page: bind a ticket, then show the pane over #pane with two cover holes, and show
  // it again once WhatsApp Web has loaded.
  const status = document.getElementById('pane-status');
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  if (status && native) {
    const pane = document.getElementById('pane');
    const covers = [document.getElementById('cover'), document.getElementById('cover2')];
    const show = () => {
      const r = pane.getBoundingClientRect();
      return native.layout({ action: 'show', x: r.x, y: r.y, width: r.width, height: r.height,
                             covers: covers.map((cover) => {
                               const c = cover.getBoundingClientRect();
                               return [c.x - r.x, c.y - r.y, c.width, c.height];
                             }) })
        .then((shown) => (status.textContent = shown ? '已显示' : '加载中…'), (e) => (status.textContent = String(e)));
    };
    addEventListener('quorin-whatsapp-load', (e) => { if (e.detail) show(); });
    native.bind('0123456789abcdef'.repeat(4)).then(show, (e) => (status.textContent = String(e)));
  }
  if (location.pathname === '/' && window.__QUORIN_DEMO_TOUR__) setTimeout(() => (location.href = '/whatsapp'), 2500);
});
`;

// Further demo features, one file each in demo/ (loaded in name order after the main demo script).
const demoDir = new URL('./demo/', import.meta.url);
const demoFeatures = () => readdirSync(demoDir).filter((name) => /^[a-z0-9-]+\.js$/.test(name)).sort();

function page(title, body, { scenario = true, demoScript = false, tour = false } = {}) {
  const features = demoScript ? demoFeatures().map((name) => `<script src="/__demo/${name}"></script>`).join('') : '';
  return `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>${title}</title><style>${style}</style>
<script src="/__harness.js"></script>${scenario ? '<script src="/__scenario.js"></script>' : ''}
${tour ? '<script>window.__QUORIN_DEMO_TOUR__ = true;</script>' : ''}${demoScript ? `<script>${demo}</script>` : ''}${features}</head>
<body>${body}</body></html>`;
}

// The unrelated host's pages report what they can see of the client.
const otherFrame = `
addEventListener('DOMContentLoaded', async () => {
  const seen = { ipc: typeof window.__QUORIN_IPC__, version: typeof window.__QUORIN_DESKTOP_VERSION__,
                 whatsapp: typeof window.__QUORIN_WHATSAPP_NATIVE__, topFrame: window.top === window };
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorinIpc;
  seen.handlerVisible = !!handler;
  const results = {};
  if (handler) {
    for (const command of ['saved_logins', 'whatsapp_view', 'whatsapp_bind']) {
      results[command] = await qt.settle(handler.postMessage({ token: 'guess', command, args: '{"action":"hide"}', bytes: false }));
    }
  }
  qt.report('other-frame', { seen, results });
});
`;

// Test hook: lets a scenario click and type on the sandbox's display, read pixels of a screenshot
// and keep a screenshot in the run's work directory.
//   POST /__x11 {clipboard?: {type, base64}, click?: [x, y], repeat?: N (clicks in a row, as a double click),
//                menu?: [x, y], keys?: "ctrl+a BackSpace", type?: "text", xdotool?: [ARG, ...],
//                window?: "NAME", drag?: {files?: [{name, base64}], uris?: [...], to: [x, y]},
//                pixels?: [[x, y], ...], screenshot?: "NAME.png"}
//     ->  {windows: N (visible windows named NAME), pixels: ["srgb(r,g,b)", ...], dragged?: true}
// Done in that order; `menu` is a right-click. `clipboard` puts the bytes on the clipboard as that type (xclip serves
// them); `drag` writes the files and drags them from the file manager's stand-in (at the screen's
// top-left corner) to the point. The sandbox starts its X server after this one, hence the fallback to its
// display.
async function x11(req, res, work) {
  let body = '';
  req.setEncoding('utf8');
  for await (const chunk of req) body += chunk;
  const run = promisify(execFile);
  const env = { ...process.env, DISPLAY: process.env.DISPLAY || ':99' };
  const answer = {};
  try {
    const { clipboard, click, repeat, menu, keys, type, xdotool, window, drag, pixels, screenshot } = JSON.parse(body);
    const again = repeat > 1 ? ['--repeat', String(repeat)] : [];
    if (clipboard) await setClipboard(clipboard, work, env);
    if (click) await run('xdotool', ['mousemove', ...click.map(String), 'click', ...again, '1'], { env });
    if (menu) await run('xdotool', ['mousemove', ...menu.map(String), 'click', '3'], { env });
    if (keys) await run('xdotool', ['key', '--delay', '40', ...String(keys).split(/\s+/).filter(Boolean)], { env });
    if (type) await run('xdotool', ['type', '--delay', '40', String(type)], { env });
    if (Array.isArray(xdotool)) await run('xdotool', xdotool.map(String), { env });
    if (window) {
      // How many visible windows have this name (a dialog the program opened).
      const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${window}$`], { env }).catch(() => ({ stdout: '' }));
      answer.windows = found.stdout.split('\n').filter(Boolean).length;
    }
    if (drag) answer.dragged = await dragFiles(drag, work, env);
    if (pixels) {
      const shot = join(tmpdir(), `quorin-x11-${process.pid}.png`);
      await run('import', ['-window', 'root', shot], { env });
      const format = pixels.map(([x, y]) => `%[pixel:p{${x},${y}}]`).join('\n');
      answer.pixels = (await run('convert', [shot, '-format', format, 'info:'], { env })).stdout.split('\n');
    }
    if (screenshot) {
      if (!work || !/^[a-z0-9-]+\.png$/.test(screenshot)) throw new Error('screenshot: a NAME.png in the work directory');
      await run('import', ['-window', 'root', join(work, screenshot)], { env });
      answer.screenshot = screenshot;
    }
  } catch (e) {
    answer.error = String(e);
  }
  send(res, 200, 'application/json', JSON.stringify(answer));
}

const scratch = (work, name) => {
  if (!work || !/^[A-Za-z0-9][A-Za-z0-9._-]*$/.test(name)) throw new Error('a plain file name in the work directory');
  const dir = join(work, 'x11-files');
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
};

// xclip stays in the background serving the selection until another client takes it.
async function setClipboard({ type, base64 }, work, env) {
  const file = scratch(work, 'clipboard.bin');
  writeFileSync(file, Buffer.from(base64, 'base64'));
  // Its serving child keeps any inherited pipes open: give it none, and wait for the parent only.
  const xclip = spawn('xclip', ['-selection', 'clipboard', '-t', type, '-i', file], { env, stdio: 'ignore' });
  const code = await new Promise((resolve) => xclip.on('exit', resolve).on('error', () => resolve('not started')));
  if (code !== 0) throw new Error(`xclip: ${code}`);
}

// A real X drag: press on the stand-in, move past the drag threshold and on in steps, release.
// True once the stand-in reports that its drag has ended.
async function dragFiles({ files = [], uris = [], to }, work, env) {
  const paths = files.map(({ name, base64 }) => {
    const file = scratch(work, name);
    writeFileSync(file, Buffer.from(base64, 'base64'));
    return file;
  });
  const source = spawn(process.env.QUORIN_DRAG_SOURCE || 'quorin_drag_source', [...paths, ...uris], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  const seen = (word) => new Promise((resolve) => {
    const check = () => out.includes(word) && resolve(true);
    source.stdout.on('data', (d) => { out += d; check(); });
    source.on('exit', () => resolve(out.includes(word)));
    check();
  });
  const run = promisify(execFile);
  try {
    if (!(await seen('ready'))) throw new Error('the drag source did not start');
    const xdo = (...args) => run('xdotool', args.map(String), { env });
    await xdo('mousemove', 60, 40);
    await xdo('mousedown', 1);
    const steps = 12;
    for (let i = 1; i <= steps; ++i) {
      await xdo('mousemove', Math.round(60 + ((to[0] - 60) * i) / steps), Math.round(40 + ((to[1] - 40) * i) / steps));
      await new Promise((r) => setTimeout(r, 50));
    }
    await xdo('mousemove', to[0] + 1, to[1] + 1);
    await new Promise((r) => setTimeout(r, 200));
    await xdo('mouseup', 1);
    return await Promise.race([seen('drag-end'), new Promise((r) => setTimeout(() => r(false), 10000))]);
  } finally {
    source.kill();
  }
}

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', ...headers });
  res.end(body);
}

export function handleErp(req, res, { host, path, scenario, tour = false, work }) {
  if (path === '/__harness.js') return send(res, 200, 'text/javascript', harness);
  if (path === '/__tone.mp3') return send(res, 200, 'audio/mpeg', toneRoute(new URL(req.url, erpOrigin)));
  const feature = /^\/__demo\/([a-z0-9-]+\.js)$/.exec(path);
  if (feature && demoFeatures().includes(feature[1])) {
    return send(res, 200, 'text/javascript', readFileSync(new URL(feature[1], demoDir), 'utf8'));
  }
  if (path === '/__download') return handleDownload(req, res, new URL(req.url, erpOrigin));
  // What the desktop was asked so far, as the sandbox's stand-ins write it to the work folder: the
  // notifications shown, the file manager's calls and the hand-offs.
  if (path === '/__desktop') {
    const lines = (name) => {
      try {
        return readFileSync(join(work, name), 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    };
    const json = (name) => lines(name).map((l) => JSON.parse(l));
    return send(res, 200, 'application/json', JSON.stringify({
      notifications: json('notifications.jsonl'), fileManager: json('file-manager.jsonl'), handoffs: lines('handoffs.txt'),
    }));
  }
  if (host === otherHost) {
    if (path === '/frame') {
      return send(res, 200, 'text/html; charset=utf-8',
        `<!doctype html><title>other</title><script src="/__harness.js"></script><script>${otherFrame}</script><p>other host frame</p>`);
    }
    // A third-party frame that sends the top-level document elsewhere with a scripted form, every
    // 100 ms, 30 times; then it tells the page embedding it.
    if (path === '/flood') {
      const round = (new URL(req.url, 'https://' + otherHost).searchParams.get('round') || '0').replace(/\D/g, '');
      return send(res, 200, 'text/html; charset=utf-8',
        `<!doctype html><title>flood</title><form target="_top" action="https://${otherHost}/flooded">
         <input name="round" value="${round}"><input name="n"></form><script>
         const form = document.forms[0];
         let n = 0;
         const timer = setInterval(() => {
           form.n.value = String(++n);
           form.submit();
           if (n === 30) { clearInterval(timer); top.postMessage('flood-ended', '*'); }
         }, 100);</script>`);
    }
    if (path.startsWith('/download/')) {
      return send(res, 200, 'text/csv', 'id,total\n1,2\n', { 'Content-Disposition': 'attachment; filename="other.csv"' });
    }
    return send(res, 200, 'text/html; charset=utf-8',
      `<!doctype html><title>other host</title><script src="/__harness.js"></script>
       <script>qt.report('other-page-loaded')</script><p>another site</p>`);
  }

  if (path === '/__scenario.js') return send(res, 200, 'text/javascript', scenario);
  if (path === '/__x11' && req.method === 'POST') return x11(req, res, work);
  if (path === '/__web-process' && req.method === 'POST') return webProcessHook(req, res);
  // A connection the server drops without an answer.
  if (path === '/reset-connection') return req.socket.destroy();
  if (path === '/download/report.csv') {
    return send(res, 200, 'text/csv', 'order,amount\nSO-1,100\n', { 'Content-Disposition': 'attachment; filename="report.csv"' });
  }
  if (path === '/redirect-other') {
    return send(res, 302, 'text/plain', '', { Location: `https://${otherHost}/page` });
  }
  if (path === '/frame') {
    return send(res, 200, 'text/html; charset=utf-8',
      `<!doctype html><title>erp frame</title><script src="/__harness.js"></script>
       <script>qt.report('erp-frame', { ipc: typeof window.__QUORIN_IPC__, version: typeof window.__QUORIN_DESKTOP_VERSION__ })</script>`);
  }
  const known = bodies[path];
  if (!scenario) {
    // The demo: the four known pages, with their bridge calls shown on the page.
    return send(res, known ? 200 : 404, 'text/html; charset=utf-8',
      page('Quorin ERP', nav + (known || '<main><div class="card">页面不存在</div></main>'),
           { scenario: false, demoScript: true, tour }));
  }
  // Under a scenario every path is a page, so navigations to any ERP address can be observed.
  // With "bfcache" in the query the page may be kept in the back/forward cache.
  const cacheable = /(?:^|[?&])bfcache(?:&|=|$)/.test(new URL(req.url, erpOrigin).search.slice(1));
  return send(res, 200, 'text/html; charset=utf-8', page('Quorin ERP ' + path, nav + (known || `<main>${path}</main>`)),
              cacheable ? { 'Cache-Control': 'private, max-age=600' } : {});
}
