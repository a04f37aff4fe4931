// Calls from pages: the main ERP page, a cross-origin frame and an ERP frame inside it.
(async () => {
  await qt.sleep(200);
  const ipc = window.__QUORIN_IPC__;
  const call = (command, args) => qt.settle(args === undefined ? ipc.invoke(command) : ipc.invoke(command, args));
  // A call that never settles would stall the scenario: it is reported as such instead.
  const answered = (command, args) => Promise.race([call(command, args), qt.sleep(10000).then(() => 'unanswered')]);
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('login');
    location.href = '/login';
    return;
  }
  if (location.pathname === '/login') {
    const results = {
      list: await qt.settle(window.__QUORIN_SAVED_LOGINS__.list()),
      readMissing: await call('saved_login_read', {}),
      readBytes: await call('saved_login_read', new Uint8Array([1, 2, 3])),
      readBuffer: await call('saved_login_read', new ArrayBuffer(4)),
      readNumber: await call('saved_login_read', { email: 5 }),
      unknown: await call('no_such_command'),
      // Lone surrogates do not convert to UTF-8 as they are.
      loneCommand: await answered('saved_login_read\ud800'),
      loneArgs: await answered('saved_login_read', { email: 'a\udc00@example.com' }),
      view: await call('whatsapp_view', { action: 'hide' }),
      bind: await qt.settle(window.__QUORIN_WHATSAPP_NATIVE__.bind('ab')),
      // The call function cannot be replaced by the page.
      replaced: (() => { window.__QUORIN_IPC__ = null; return typeof window.__QUORIN_IPC__; })(),
    };
    await qt.report('login-calls', { results });
    qt.step('whatsapp');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname === '/whatsapp') {
    const results = {
      list: await call('saved_logins'),
      assist: await call('whatsapp_assist', { action: 'state' }),
    };
    await qt.report('whatsapp-calls', { results });
    // Frames: one of another host, one of the ERP origin itself.
    const frame = (attrs) => document.body.append(Object.assign(document.createElement('iframe'), attrs));
    frame({ src: 'https://other.example/frame' });
    frame({ src: '/frame' });
    // Frames load as in a browser, whatever their address: the navigation hook is not asked.
    const reportScript = (name) => `<script>fetch("https://erp.quorin.example/__report", { method: "POST", ` +
      `headers: { "Content-Type": "application/json" }, body: JSON.stringify({ name: "${name}" }) })</` + `script>`;
    frame({ srcdoc: reportScript('srcdoc-frame') });
    frame({ src: 'data:text/html,' + encodeURIComponent(reportScript('data-frame')) });
    const moving = Object.assign(document.createElement('iframe'), { src: 'https://other.example/frame' });
    document.body.append(moving);
    // Both frames of the other host, the srcdoc and the data frame have loaded and reported.
    await qt.reported('other-frame', 2, 15000);
    await qt.reported('srcdoc-frame', 1, 15000);
    await qt.reported('data-frame', 1, 15000);
    moving.src = 'https://other.example/page';
    await qt.reported('other-page-loaded', 1, 15000);
    await qt.report('main-still-here', { path: location.pathname });
    await qt.report('done');
  }
})();
