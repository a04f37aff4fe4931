// Everyday input in the WhatsApp pane with real X input: an image pasted into the composer, a file
// dropped from the file manager's stand-in, and a fullscreen element left by Escape and by the
// page, with the pane's rectangle and cover hole checked on screen before, during and after.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('input');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'input') return;
  if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const { x11 } = qt;
  const rect = { x: 300, y: 120, width: 800, height: 500 };
  const cover = [600, 0, 200, 100];
  document.body.innerHTML = '';
  document.body.style.cssText = 'margin: 0; min-height: 100vh; background: rgb(0, 0, 255)';
  const hole = document.createElement('div');
  hole.style.cssText = `position: absolute; left: ${rect.x + cover[0]}px; top: ${rect.y + cover[1]}px;
    width: ${cover[2]}px; height: ${cover[3]}px; background: rgb(255, 0, 255)`;
  document.body.append(hole);
  let resizes = 0;
  addEventListener('resize', () => (resizes += 1));

  const opened = await qt.openChat('input', rect);
  if (!opened.ok) {
    await qt.report('input-failed', opened);
    return qt.report('done');
  }
  await qt.settle(native.layout({ action: 'show', ...rect, covers: [cover] }));
  // Reports of the chat page arrive at the server; wait for the next one of a name.
  const seen = async () => (await (await fetch('/__reports')).text()).split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const next = async (name, { after = 0, ms = 15000 } = {}) => {
    for (const end = Date.now() + ms; Date.now() < end; await qt.sleep(100)) {
      const found = (await seen()).filter((r) => r.name === name && r.at > after);
      if (found.length) return found[0];
    }
    return null;
  };
  const now = async () => Math.max(0, ...(await seen()).map((r) => r.at));
  await next('input-ready', { ms: 10000 });

  const offset = await qt.screenOffset([150, 700]);
  if (!offset) {
    await qt.report('input-failed', { what: 'calibration' });
    return qt.report('done');
  }
  const screen = (x, y) => [x + offset[0], y + offset[1]];
  const inPane = (x, y) => screen(rect.x + x, rect.y + y);

  // An image on the clipboard, pasted into the composer with Ctrl+V.
  const png = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==';
  let mark = await now();
  await x11({ clipboard: { type: 'image/png', base64: png }, click: inPane(100, 50) });
  await next('input-focus', { after: mark });
  await x11({ keys: 'ctrl+v' });
  const paste = await next('input-paste', { after: mark });

  // A file dragged from the stand-in file manager onto the drop zone.
  mark = await now();
  const sheet = btoa('sku,price\nQ-100,12.50\n');
  const dragged = await x11({ drag: { files: [{ name: 'price-list.csv', base64: sheet }], to: inPane(200, 190) } });
  const drop = await next('input-drop', { after: mark });
  // A link dragged from a browser is no file: it arrives as its URI.
  mark = await now();
  await x11({ drag: { uris: ['https://other.example/catalogue'], to: inPane(200, 190) } });
  const linkDrop = await next('input-drop', { after: mark });

  // Element fullscreen, left by Escape, then again, left by the page.
  const points = { hole: inPane(700, 50), pane: inPane(500, 450), outside: screen(100, 300), corner: screen(1300, 840) };
  const pixels = async () => {
    const names = Object.keys(points);
    const answer = await x11({ pixels: names.map((n) => points[n]) });
    return Object.fromEntries(names.map((n, i) => [n, (answer.pixels || [])[i] || answer.error]));
  };
  const settled = async (wanted) => {
    let shown;
    for (let i = 0; i < 40; ++i) {
      shown = await pixels();
      if (wanted(shown)) break;
      await qt.sleep(250);
    }
    return shown;
  };
  const green = 'srgb(0,128,0)';
  const before = await settled((p) => p.hole === 'srgb(255,0,255)');
  const size = () => ({ width: innerWidth, height: innerHeight, resizes });
  const sizeBefore = size();
  const rounds = [];
  for (const leave of ['escape', 'page']) {
    mark = await now();
    await x11({ click: inPane(80, 320) });
    const entered = await next('input-fullscreen', { after: mark });
    const during = await settled((p) => p.outside === green && p.hole === green);
    const sizeDuring = size();
    mark = await now();
    // The engine ignores an Escape while its own switch into fullscreen is still going on, which on
    // a loaded machine can outlast the page's fullscreenchange: a user presses it again.
    let left = null;
    for (let presses = 0; presses < 3 && !left; presses += 1) {
      await x11({ keys: leave === 'escape' ? 'Escape' : 'q' });
      left = await next('input-fullscreen', { after: mark, ms: leave === 'escape' ? 4000 : 15000 });
      if (leave !== 'escape') break;
    }
    const after = await settled((p) => p.outside !== green && p.hole !== green && p.pane !== green);
    rounds.push({ leave, entered, during, sizeDuring, left, after, sizeAfter: size() });
  }
  await qt.report('input-results', { offset, paste, dragged, drop, linkDrop, before, sizeBefore, rounds });
  await qt.report('done');
})();
