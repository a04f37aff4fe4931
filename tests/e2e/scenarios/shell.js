// The main window as the engine sees it: frames on other hosts, refused top-level requests,
// downloads on the WhatsApp page, and the pane released by a back/forward-cache restore.
(async () => {
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const step = qt.step();
  const path = location.pathname;
  if (path === '/login') {
    // Runs again only when the page is restored from the back/forward cache.
    addEventListener('pageshow', async (e) => {
      if (!e.persisted || qt.step() !== 'back') return;
      await qt.report('restored', { persisted: true, path: location.pathname });
      qt.step('forward');
      history.forward();
    });
  }
  await qt.sleep(200);
  if (path === '/' && step === '') {
    // A frame on another host loads, navigates inside itself, and may go to about:blank.
    const frame = document.createElement('iframe');
    frame.src = 'https://other.example/frame';
    document.body.append(frame);
    await qt.sleep(1500);
    frame.src = 'https://other.example/frame-moved';
    await qt.sleep(1500);
    frame.src = 'about:blank';
    await qt.sleep(1000);
    let blank;
    try {
      blank = frame.contentWindow.location.href;
    } catch (e) {
      blank = 'unreadable: ' + e;
    }
    await qt.report('frames', { blank });
    // Refused top-level requests: a form POST and a plain http link to another host.
    const before = qt.documentId;
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = 'https://other.example/posted';
    form.innerHTML = '<input name="secret" value="order-42">';
    document.body.append(form);
    form.submit();
    await qt.sleep(1500);
    location.href = 'http://other.example/clear-text';
    await qt.sleep(1500);
    await qt.report('refused', { same: qt.documentId === before });
    qt.step('login');
    location.href = '/login?bfcache';
    return;
  }
  if (path === '/login' && step === 'login') {
    qt.step('whatsapp');
    location.href = '/whatsapp';
    return;
  }
  if (path === '/whatsapp' && step === 'whatsapp') {
    const rect = { x: 0, y: 48, width: 800, height: 500 };
    const bound = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
    const loaded = qt.nextLoad();
    await qt.settle(native.layout({ action: 'show', ...rect }));
    const load = await loaded;
    // A refused navigation is no departure: the pane stays.
    location.href = 'https://other.example/from-whatsapp';
    await qt.sleep(1500);
    // Two downloads of one name, from the WhatsApp page: the page and the pane stay.
    for (let i = 0; i < 2; ++i) {
      const a = document.createElement('a');
      a.href = '/download/report.csv';
      document.body.append(a);
      a.click();
      a.remove();
      await qt.sleep(1500);
    }
    const shown = await qt.settle(native.layout({ action: 'show', ...rect }));
    // Same-document changes are no departure either; the guard follows the page's own address.
    // (Replacing entries keeps history.back() below one step from the cached page.)
    history.replaceState({}, '', '/whatsapp/#chat');
    location.replace('#other');
    const afterFragment = await qt.settle(native.layout({ action: 'show', ...rect }));
    history.replaceState({}, '', '/orders');
    const elsewhere = await qt.settle(native.layout({ action: 'show', ...rect }));
    history.replaceState({}, '', '/whatsapp');
    const returned = await qt.settle(native.layout({ action: 'show', ...rect }));
    await qt.report('downloaded', { bound, load, shown, same: location.pathname, afterFragment, elsewhere, returned });
    qt.step('back');
    history.back();
    return;
  }
  if (path === '/login' && step === 'back') {
    // Loaded afresh instead of restored.
    await qt.report('restored', { persisted: false });
    qt.step('forward');
    history.forward();
    return;
  }
  if (path === '/whatsapp' && step === 'forward') {
    const shown = await qt.settle(native.layout({ action: 'show', x: 0, y: 48, width: 800, height: 500 }));
    await qt.report('after-restore', { shown });
    await qt.report('done');
  }
})();
