// Navigations of the main window's top-level document, each step on the page it lands on.
(async () => {
  const at = (path) => location.pathname === path;
  const go = async (step, target) => {
    qt.step(step);
    await qt.sleep(100);
    location.href = target;
  };
  // A refused navigation leaves this very document in place.
  const stays = async (name, target) => {
    const before = qt.documentId;
    location.href = target;
    await qt.sleep(1500);
    await qt.report('stayed', { case: name, target, same: qt.documentId === before, path: location.pathname });
  };
  await qt.sleep(200);
  const step = qt.step();
  if (at('/') && step === '') {
    await qt.report('start', { version: window.__QUORIN_DESKTOP_VERSION__, type: typeof window.__QUORIN_DESKTOP_VERSION__ });
    document.title = 'Title set by the page';
    await qt.report('title-changed', { title: document.title });
    return go('trailing', '/whatsapp/');
  }
  if (step === 'trailing') {
    await qt.report('arrived', { path: location.pathname });
    qt.step('reload');
    return location.reload();
  }
  if (step === 'reload') {
    await qt.report('reloaded', { path: location.pathname });
    return go('double', '/whatsapp//?q=1#x');
  }
  if (step === 'double') {
    await qt.report('arrived', { path: location.pathname });
    return go('case', '/WhatsApp');
  }
  if (step === 'case') {
    await qt.report('arrived', { path: location.pathname });
    qt.step('refusals');
    await stays('https-other', 'https://other.example/page');
    await stays('mailto', 'mailto:sales@quorin.example?subject=hello');
    await stays('redirect', '/redirect-other');
    await stays('http-other', 'http://other.example/page');
    await stays('other-port', 'https://erp.quorin.example:8443/');
    await stays('http-erp', 'http://erp.quorin.example/');
    await stays('user-info', 'https://user@erp.quorin.example/');
    await stays('password', 'https://:secret@erp.quorin.example/');
    await stays('data', 'data:text/html,<script>fetch("https://erp.quorin.example/__report",{method:"POST",body:JSON.stringify({name:"data-loaded"})})</script>');
    await stays('local-page', 'file:///usr/share/quorin/web/index.html');
    await stays('about', 'about:version');
    // A blob: document made by this page is on the ERP origin.
    const html = '<!doctype html><script src="https://erp.quorin.example/__harness.js"></script>' +
      '<script>qt.report("blob-loaded", { origin: location.origin }).then(() => { location.href = "https://erp.quorin.example/finish"; })</script>';
    return go('blob', URL.createObjectURL(new Blob([html], { type: 'text/html' })));
  }
  if (at('/finish')) {
    await qt.report('arrived', { path: location.pathname });
    // In a document of its own: the only hand-off there.
    await stays('lookalike', 'https://erp-quorin.example/');
    await qt.report('done');
  }
})();
