// The WhatsApp pane through the shell: bind, show (hidden until loaded), the load event, show
// again, and the release when the page leaves "/whatsapp".
(async () => {
  await qt.sleep(200);
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const rect = { x: 40, y: 60, width: 640, height: 420 };
  const show = () => qt.settle(native.layout({ action: 'show', ...rect, covers: [[0, 0, 200, 100]] }));
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('first');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname === '/whatsapp' && qt.step() === 'first') {
    const bound = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
    if (!bound.ok && / is not available in this build$/.test(bound.error)) {
      await qt.report('pane-unwired');
      return qt.report('done');
    }
    const loaded = new Promise((resolve) =>
      addEventListener('quorin-whatsapp-load', (e) => { if (e.detail === true) resolve(true); }));
    const first = await show();
    const event = await Promise.race([loaded, qt.sleep(15000).then(() => false)]);
    const second = await show();
    await qt.report('pane-shown', { bound, first, event, second });
    qt.step('variant');
    location.href = '/whatsapp//?tab=2';
    return;
  }
  // Still the WhatsApp page: the pane is kept.
  if (location.pathname === '/whatsapp//' && qt.step() === 'variant') {
    await qt.report('pane-kept', { show: await show() });
    qt.step('away');
    location.href = '/login';
    return;
  }
  if (location.pathname === '/login' && qt.step() === 'away') {
    await qt.sleep(500);
    qt.step('back');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname === '/whatsapp' && qt.step() === 'back') {
    await qt.report('pane-after-release', { show: await show() });
    await qt.report('done');
  }
})();
