// View requests take effect in the order issued: "show" then "hide" (or "reload") sent back to
// back, without awaiting the first, leave the view hidden.
(async () => {
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('order');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'order') return;
  if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
  document.body.innerHTML = '';
  document.body.style.cssText = 'margin: 0; min-height: 100vh; background: rgb(0, 0, 255)';
  let clicked = null;
  addEventListener('click', (e) => clicked?.({ x: e.clientX, y: e.clientY }));
  const { x11 } = qt;
  const rect = { x: 100, y: 80, width: 600, height: 400 };
  const show = () => qt.settle(native.layout({ action: 'show', ...rect }));

  await qt.sleep(300);
  await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
  const loaded = qt.nextLoad();
  await show();
  await loaded;
  await show();

  const calibrated = new Promise((resolve) => (clicked = resolve));
  await x11({ click: [40, 720] });
  const seen = await Promise.race([calibrated, qt.sleep(5000).then(() => null)]);
  const at = seen ? [40 - seen.x + 400, 720 - seen.y + 280] : [400, 280];
  const pixel = async () => (await x11({ pixels: [at] })).pixels?.[0];
  const viewColour = 'srgb(239,234,226)';
  const settle = async (want) => {
    let now;
    for (let i = 0; i < 40; ++i) {
      now = await pixel();
      if (want(now)) break;
      await qt.sleep(250);
    }
    return now;
  };
  const shown = await settle((p) => p === viewColour);

  const results = [];
  for (let round = 0; round < 4; ++round) {
    const second = round % 2 ? 'reload' : 'hide';
    const sent = [native.layout({ action: 'show', ...rect }), native.layout({ action: second })];
    const answers = await Promise.all(sent.map(qt.settle));
    // Enough for a late "show" to have painted; a reload's load may finish meanwhile.
    await qt.sleep(2500);
    results.push({ second, answers, pixel: await pixel() });
    await show();
    if (second === 'reload') await qt.nextLoad(15000);
    await show();
    await settle((p) => p === viewColour);
  }
  await qt.report('view-order', { calibrated: !!seen, shown, results });
  await qt.report('done');
})();
