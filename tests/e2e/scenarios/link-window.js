// "Open Link in New Window" from the ERP page's context menu, chosen with real X input, for a link
// on the ERP origin and for one to another site.
(async () => {
  if (location.pathname !== '/') {
    qt.report('link-window-opened', { path: location.pathname, opener: !!window.opener });
    return;
  }
  if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
  document.body.innerHTML = '';
  document.body.style.cssText = 'margin: 0; min-height: 100vh; background: rgb(255, 255, 255)';
  const link = (href, top) => {
    const a = document.createElement('a');
    a.href = href;
    a.textContent = 'a link to follow';
    a.style.cssText = `position: absolute; left: 100px; top: ${top}px; font-size: 20px`;
    document.body.append(a);
  };
  link('https://erp.quorin.example/linked-page', 200);
  link('https://other.example/linked-elsewhere', 300);
  const offset = await qt.screenOffset([600, 600]);
  if (!offset) {
    await qt.report('link-window-failed', { what: 'calibration' });
    return qt.report('done');
  }
  // The menu opens at the pointer; its second entry is "Open Link in New Window".
  const openInNewWindow = async (x, y) => {
    const entry = [offset[0] + x + 100, offset[1] + y + 53];
    await qt.x11({ menu: [offset[0] + x, offset[1] + y] });
    // The menu is up once the white page no longer shows where its entry will be.
    await qt.until(async () => (await qt.x11({ pixels: [entry] })).pixels?.[0] !== 'srgb(255,255,255)', { ms: 10000 });
    await qt.x11({ click: entry });
  };
  // The outside link first: the ERP link's window then covers this one.
  const opened = async () => {
    for (let i = 0; i < 100; ++i) {
      if ((await (await fetch('/__reports')).text()).includes('"link-window-opened"')) return true;
      await qt.sleep(100);
    }
    return false;
  };
  // On a loaded machine the menu may take the click before it is ready for it: then nothing
  // follows, the menu is closed and chosen again, as a user would.
  const choose = async (x, y, followed) => {
    for (let tries = 0; tries < 3; tries += 1) {
      await openInNewWindow(x, y);
      if (await followed()) return true;
      await qt.x11({ keys: 'Escape' });
    }
    return false;
  };
  await choose(120, 312, () =>
    qt.until(async () => (await qt.handoffs()).includes('https://other.example/linked-elsewhere'), { ms: 10000 }));
  await choose(120, 212, opened);
  // The window takes the page's title after the page has run.
  await qt.until(async () => (await qt.x11({ window: 'Quorin ERP /linked-page' })).windows >= 1, { ms: 15000 });
  await qt.report('done');
})();
