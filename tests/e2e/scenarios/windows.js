// New windows and downloads from an ERP page.
(async () => {
  if (location.pathname === '/popup' || location.pathname === '/popup-post') {
    // A related window shares its opener's scripts, but its calls come from its own view.
    const ipc = window.__QUORIN_IPC__;
    await qt.report('popup', {
      path: location.pathname, opener: !!window.opener, ipc: typeof ipc,
      handler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorinIpc),
      call: ipc ? await qt.settle(ipc.invoke('whatsapp_view', { action: 'hide' })) : null,
      bridge: window.__QUORIN_WHATSAPP_NATIVE__ ? await qt.settle(window.__QUORIN_WHATSAPP_NATIVE__.layout({ action: 'hide' })) : null,
    });
    return;
  }
  if (location.pathname !== '/') return;
  await qt.sleep(200);
  const click = (attrs) => {
    const a = document.createElement('a');
    Object.assign(a, attrs);
    document.body.append(a);
    a.click();
    a.remove();
  };
  const popup = window.open('https://erp.quorin.example/popup');
  await qt.report('open-erp', { returned: popup !== null, same: popup !== null && popup.location.pathname });
  await qt.sleep(1500);
  // An export form posting to a new window keeps its method and body.
  const form = document.createElement('form');
  Object.assign(form, { method: 'POST', action: '/popup-post', target: '_blank' });
  form.innerHTML = '<input name="order" value="SO-2024-0815"><input name="format" value="pdf">';
  document.body.append(form);
  form.submit();
  await qt.sleep(1500);
  await qt.report('open-blank', { returned: window.open() !== null });
  // Scripted hand-offs (no user gesture) are rate-limited: one per half second.
  await qt.report('open-other', { returned: window.open('https://other.example/opened') !== null });
  await qt.sleep(700);
  click({ href: 'https://other.example/blank-target', target: '_blank' });
  await qt.sleep(700);
  click({ href: 'mailto:buyer@other.example', target: '_blank' });
  await qt.sleep(500);

  // One at a time: a new download request cancels one still being decided.
  click({ href: '/download/report.csv' });
  await qt.sleep(700);
  click({ href: URL.createObjectURL(new Blob(['blob,content\n'], { type: 'text/plain' })), download: 'blob-report.txt' });
  await qt.sleep(700);
  click({ href: 'data:text/plain,refused', download: 'data-report.txt' });
  await qt.sleep(700);
  // A sub-frame's download of another host reaches the download hook, not the navigation hook.
  const frame = document.createElement('iframe');
  frame.src = 'https://other.example/download/other.csv';
  document.body.append(frame);
  await qt.sleep(2500);
  await qt.report('still-here', { path: location.pathname });
  await qt.report('done');
})();
